#include "shell_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/charset.h"
#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

// The DOS layer is set up once for every unit test of the folder, as main does.
class DosEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        unsetenv("K8_DRIVES");
        dos_init();
    }
};
[[maybe_unused]] ::testing::Environment* const dos_environment =
    ::testing::AddGlobalTestEnvironment(new DosEnvironment);

std::string slurp(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

}  // namespace

namespace k8test {

std::string make_temp_dir() {
    char tmpl[] = "/tmp/k8XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    return tmpl;
}

void remove_dir(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void write_sjis_lines(const std::string& path, const std::vector<std::string>& lines, bool final_line_end) {
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        bytes += utf8_to_sjis(lines[i]);
        if (i + 1 < lines.size() || final_line_end) bytes += "\r\n";
    }
    write_bytes(path, bytes);
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string dos_path(const std::string& host_path) {
    std::string p = "C:" + host_path;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

RunResult run_k8menu(const std::string& dir, const std::string& keys, const std::vector<std::string>& env,
               const std::vector<std::string>& args) {
    std::vector<std::string> env_all = {"K8_DISPLAY=headless", "K8_KEYS=" + keys, "K8_SNAP_DIR=" + dir,
                                        "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir};
    for (const auto& e : env) env_all.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env_all) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = K8_BINARY_DIR "/k8menu";
    std::vector<std::string> args_all = {program};
    for (const auto& a : args) args_all.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args_all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult r;
    // stderr is small; read stdout first, then stderr.
    r.out = slurp(out_pipe[0]);
    r.err = slurp(err_pipe[0]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Dump read_dump(const std::string& dir, const std::string& name) {
    Dump d;
    std::ifstream txt(dir + "/" + name + ".txt");
    std::ifstream attr(dir + "/" + name + ".attr");
    std::ifstream gfx(dir + "/" + name + ".gfx");
    if (!txt || !attr) return d;
    std::string line;
    while (std::getline(txt, line)) d.rows.push_back(line);
    while (std::getline(attr, line)) {
        std::istringstream s(line);
        std::vector<int> row;
        std::string hex;
        while (s >> hex) row.push_back(std::stoi(hex, nullptr, 16));
        d.attr.push_back(row);
    }
    while (std::getline(gfx, line)) d.gfx.push_back(line);
    d.ok = d.rows.size() >= 25 && d.attr.size() >= 25;
    return d;
}

// Width in cells of one UTF-8 character of a dump row: the dump writes a double-byte
// character as one character that takes two cells.
static int cell_width(const std::string& s, size_t i, size_t* len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    *len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (c < 0x80) return 1;
    // Half-width katakana (U+FF61-FF9F) take one cell, everything else non-ASCII two.
    if (*len == 3) {
        unsigned cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                      (static_cast<unsigned char>(s[i + 2]) & 0x3F);
        if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;
    }
    return 2;
}

std::string cells(const Dump& dump, int row, int col, int count) {
    if (row < 1 || row > static_cast<int>(dump.rows.size())) return "";
    const std::string& s = dump.rows[row - 1];
    std::string out;
    int cell = 1;
    for (size_t i = 0; i < s.size();) {
        size_t len;
        int w = cell_width(s, i, &len);
        if (cell >= col && cell + w - 1 < col + count) out += s.substr(i, len);
        cell += w;
        i += len;
        if (cell >= col + count) break;
    }
    return out;
}

int attr_at(const Dump& dump, int row, int col) {
    if (row < 1 || row > static_cast<int>(dump.attr.size())) return -1;
    const auto& r = dump.attr[row - 1];
    if (col < 1 || col > static_cast<int>(r.size())) return -1;
    return r[col - 1];
}

int pixel(const Dump& dump, int x, int y) {
    if (y < 0 || y >= static_cast<int>(dump.gfx.size()) || x < 0 || x >= static_cast<int>(dump.gfx[y].size()))
        return -1;
    return std::stoi(dump.gfx[y].substr(x, 1), nullptr, 16);
}

}  // namespace k8test
