// DOS paths translated into host paths over a small tree mapped as D:. A path on D:
// must come out under the tree's root, with no "." or ".." left in it, and within the
// buffer it was given.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

// Set once by make_tree() before start_dos() maps it as D:. It has no trailing slash, which the
// prefix test in path_is_clean_below_root() relies on.
std::string root;

void make_tree() {
    root = fuzz::temp_dir();
    for (const char* d : {"SUB", "SUB/DEEP", "long directory name", "\xE6\x97\xA5\xE6\x9C\xAC" /* 日本 */,
                          "Mixed.Case.dir", ".hidden"})
        mkdir((root + "/" + d).c_str(), 0755);
    for (const char* f : {"a.txt", "SUB/FILE.BAT", "SUB/DEEP/x.com", "long file name.text",
                          "\xE8\xA1\xA8.txt" /* 表: second byte 5Ch in Shift-JIS */})
        fuzz::write_file(root + "/" + f, nullptr, 0);
    // The check on results compares text only, so a path through "out" still counts as below the
    // root although the link leads to "/".
    if (symlink(".", (root + "/loop").c_str()) != 0) {}
    if (symlink("/", (root + "/out").c_str()) != 0) {}
}

bool path_is_clean_below_root(const std::string& host) {
    if (host.compare(0, root.size(), root) != 0) return false;
    if (host.size() == root.size()) return true;
    // Without this a sibling passes: with root /tmp/k8fAB, the host path /tmp/k8fABC/x has the
    // same prefix.
    if (host[root.size()] != '/') return false;
    size_t start = root.size() + 1;
    for (;;) {
        const size_t slash = host.find('/', start);
        const std::string comp = host.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty component means a doubled or trailing slash, so root + "/" fails while root
        // alone passes.
        if (comp.empty() || comp == "." || comp == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    make_tree();
    fuzz::start_dos(root);
    using namespace std::string_literals;
    fuzz::write_seeds({
        "\x00" "D:\\SUB\\DEEP\\X.COM"s,
        "\x01" "..\\..\\..\\A.TXT"s,
        "\x02" "D:\\LONGDI~1\\..\\LONGFI~1.TEX"s,
        "\x00" "d:/sub/./deep/../file.bat"s,
        "\x01" "\x93\xFA\x96\x7B\\\x95\x5C.TXT"s,
        "\x02" "D:\\LOOP\\LOOP\\LOOP\\OUT\\etc"s,
        "\x00" "Z:\\NOWHERE"s,
        "\x03" "\\\\\\\\."s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1024) return 0;
    static const char* const dirs[] = {"D:\\", "D:\\SUB", "D:\\SUB\\DEEP", "C:\\"};
    // Drive and directory outlast a run, so both are set again for each input. Drives count from
    // 0: 2 is C:, 3 is D:.
    dos_set_drive(3);
    if (dos_chdir(dirs[data[0] % 4]) != 0) std::abort();
    if (data[0] % 4 == 3) dos_set_drive(2);
    const std::string path = fuzz::text_of(data + 1, size - 1);
    // A first byte of 5 gives directory 5 % 4 = 1, D:\SUB, and 5 / 4 % 2 = 1, the 64-byte buffer.
    const size_t out_size = data[0] / 4 % 2 ? 64 : 4096;
    char* out = static_cast<char*>(std::malloc(out_size));
    if (dos_to_host_path(path.c_str(), out, out_size) == 0) {
        const size_t len = strnlen(out, out_size);
        if (len == out_size) std::abort();
        const char* p = path.c_str();
        const bool on_d = (p[0] == 'D' || p[0] == 'd') && p[1] == ':';
        // Anything without a drive letter, the empty path included, belongs to D: unless C: was
        // made current.
        const bool relative_on_d = data[0] % 4 != 3 && !(p[0] && p[1] == ':');
        if ((on_d || relative_on_d) && !path_is_clean_below_root(std::string(out, len))) std::abort();
    }
    std::free(out);
    return 0;
}
