// SORAGO's command of several words: dos_words_for_host quotes each word so that the
// interpreter sees exactly those words, a DOS path word on a mapped drive as its host
// path. The line is read back twice: with the shell's word rules, and by the real
// /bin/sh through dos_run_host_line (COMSPEC), which prints the words it got into a
// file; both must give the words meant.
//
// Input: NUL-separated words (at most 8).
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/dos_command_line.h"
#include "platform/text_encoding.h"
#include "shell_words.h"

namespace {

std::string out_file;

// The word the interpreter is meant to get.
std::string meant(const std::string& word) {
    if (word.size() >= 3 && word[1] == ':' && word[2] == '\\') {
        const char letter = static_cast<char>(word[0] & ~0x20);
        char host[PATH_MAX];
        if (letter >= 'A' && letter <= 'Z' && dos_drive_mapped(letter - 'A') &&
            dos_to_host_path(word.c_str(), host, sizeof host) == 0) {
            std::string path = host;
            bool trailing = false;
            for (size_t k = 0; k < word.size(); k += is_sjis_lead(static_cast<uint8_t>(word[k])) && k + 1 < word.size() ? 2 : 1)
                trailing = word[k] == '\\';
            return trailing && path.back() != '/' ? path + "/" : path;
        }
    }
    return detect_text_encoding(word.data(), word.size()) == TEXT_UTF8 ? word : sjis_to_utf8(word);
}

[[noreturn]] void fail(const char* what, const std::string& line) {
    std::fprintf(stderr, "%s\nline: [%s]\n", what, line.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    const std::string root = fuzz::temp_dir();
    mkdir((root + "/SUB").c_str(), 0755);
    fuzz::write_file(root + "/it's $HOME.txt", nullptr, 0);
    fuzz::start_dos(root);
    out_file = root + "/words.out";
    setenv("COMSPEC", "/bin/sh", 1);
    using namespace std::string_literals;
    fuzz::write_seeds({
        "sh\0-c\0echo ran >> f"s,
        "D:\\SUB\\\0D:\\IT'S$H~1.TXT\0C:\\\0Z:\\X"s,
        "'\0\"\0\\\0$(id)\0`id`\0;\0|\0&\0*\0~\0#\0a=b"s,
        "\x95\x5C\0\xE8\xA1\xA8\0\x82\0\x81\x27\x27"s,
        "\0\0 \0\t\0\n\0\r"s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size && words.size() <= 8; ++i) {
        if (data[i] == 0) words.emplace_back();
        else words.back() += static_cast<char>(data[i]);
    }
    if (words.size() > 8) return 0;

    const std::string line = dos_words_for_host(words);
    std::vector<std::string> want;
    for (const std::string& w : words) want.push_back(meant(w));
    // The words as a DOS program passes them on: a blank after each.
    if (line.empty() || line.back() != ' ') fail("no blank at the end", line);
    const fuzz::ShellWords got = fuzz::split_shell_words(line);
    if (!got.fault.empty()) fail(got.fault.c_str(), line);
    // An empty word reads back as '' too; the splitter keeps it.
    if (got.words != want) fail("the words read back differ", line);

    // The real shell: printf writes each word it was given, NUL-ended.
    std::remove(out_file.c_str());
    const std::string run = "printf '%s\\0' " + line + ">" + host_shell_quote(out_file);
    // libFuzzer's timer alarm (taken by any of its threads) would reach the command as
    // a signal that ends programs, and end it: it is ignored while the command runs.
    struct sigaction ignore, before;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGALRM, &ignore, &before);
    const int status = dos_run_host_line(run);
    sigaction(SIGALRM, &before, nullptr);
    if (status != 0) {
        std::fprintf(stderr, "status %d, errno %s\n", status, std::strerror(errno));
        fail("the shell failed", run);
    }
    std::ifstream in(out_file, std::ios::binary);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    for (const std::string& w : want) expected += w + '\0';
    if (printed != expected) fail("the shell got other words", run);
    return 0;
}
