// Command search over generated folders: which of FOO/bar/$$RKAN$$ with .COM, .EXE,
// .BAT are in the current folder (trusted or not), which host programs are on PATH,
// and whether the session holds the finder's $$RKAN$$.BAT (a planted one in the folder
// beside it). For the words of WORDS the result must be the one COMMAND.COM's order
// gives; for any word, a word without a folder finds only what is in the current
// folder, the session or a PATH folder, a host path word finds nothing, a refusal has
// a reason, and what is found exists.
//
// Input: a byte of current-folder files, a byte of PATH files and session, then the
// word (one byte: an entry of WORDS).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "caller/command_search.h"
#include "fuzz_support.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_session.h"

namespace {

std::string root, bin1, bin2, session;

// Current-folder files by bit of the first byte (bit 6: all of them writable by others).
const char* const HERE[] = {"FOO.COM", "FOO.EXE", "FOO.BAT", "bar.com", "bar.exe", "bar.bat"};
// PATH files by bit of the second byte: folder, name, executable.
struct OnPath {
    int folder;
    const char* name;
    bool executable;
};
const OnPath ON_PATH[] = {{1, "foo", true}, {1, "FOO.BAT", false}, {2, "FOO.exe", true},
                          {1, "bar", false}, {2, "bar", true},     {2, "BAR.BAT", false}};

const char* const WORDS[] = {"FOO",      "foo",          "FOO.BAT",  "FOO.exe", "foo.com",   "FOO.TXT", "BAR",
                             "bar.BAT",  "$$RKAN$$",     "$$rkan$$.bat", "FOO.",  "FOO.BAT.", "BAR.EXE"};

[[noreturn]] void fail(const char* what, const std::string& word, const FoundCommand& found) {
    std::fprintf(stderr, "%s\n  word: [%s]\n  kind %d host [%s] why [%s]\n", what, word.c_str(), found.kind,
                 found.host.c_str(), found.why.c_str());
    std::abort();
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool ends_with_bat(const std::string& s) { return s.size() >= 4 && upper(s.substr(s.size() - 4)) == ".BAT"; }

std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// What COMMAND.COM's order finds for a word of WORDS.
FoundCommand meant(const std::string& word, uint8_t here, uint8_t path_bits) {
    const size_t dot = word.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : upper(word.substr(dot));
    std::vector<std::string> names;
    if (dot != std::string::npos) names = {word};
    else names = {word + ".COM", word + ".EXE", word + ".BAT"};
    if (ext.empty() || ext == ".COM" || ext == ".EXE" || ext == ".BAT") {
        for (const std::string& n : names) {
            const std::string u = upper(n);
            if (u == "$$RKAN$$.BAT") {
                if (path_bits & 64) return {FOUND_BATCH, session, ""};
                continue;
            }
            for (size_t k = 0; k < 6; ++k) {
                if (!(here & (1u << k)) || upper(HERE[k]) != u) continue;
                FoundCommand f{ends_with_bat(u) ? FOUND_BATCH : FOUND_PROGRAM, root + "/" + HERE[k], ""};
                if (f.kind == FOUND_PROGRAM && (here & 64)) f.kind = FOUND_REFUSED;
                return f;
            }
        }
    }
    if (dot == std::string::npos) names.push_back(word);
    for (int folder = 1; folder <= 2; ++folder) {
        for (const std::string& n : names) {
            for (size_t k = 0; k < 6; ++k) {
                const OnPath& p = ON_PATH[k];
                if (!(path_bits & (1u << k)) || p.folder != folder || upper(p.name) != upper(n)) continue;
                if (!ends_with_bat(n) && !p.executable) continue;
                return {ends_with_bat(n) ? FOUND_BATCH : FOUND_PROGRAM, (folder == 1 ? bin1 : bin2) + "/" + p.name, ""};
            }
        }
    }
    return {};
}

void make_file(const std::string& path, mode_t mode) {
    fuzz::write_file(path, reinterpret_cast<const uint8_t*>("x"), 1);
    if (chmod(path.c_str(), mode) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    root = fuzz::temp_dir();
    bin1 = fuzz::temp_dir();
    bin2 = fuzz::temp_dir();
    session = fuzz::temp_dir();
    mkdir((root + "/SUB").c_str(), 0755);
    setenv("PATH", (bin1 + "::" + bin2).c_str(), 1);
    setenv(SESSION_VARIABLE, session.c_str(), 1);
    fuzz::start_dos(root);
    using namespace std::string_literals;
    fuzz::write_seeds({
        "\x07\x3F\x00"s, "\x47\x00\x00"s, "\x04\x01\x00"s, "\x00\x3F\x06"s, "\x38\x18\x07"s,
        "\x00\x40\x08"s, "\x00\x80\x08"s, "\x00\xC0\x09"s, "\x07\x00\x05"s, "\x3F\x3F\x0A"s,
        "\x07\x00" "D:\\FOO"s, "\x07\x00" "D:\\SUB\\..\\FOO.EXE"s, "\x00\x01" "\\FOO"s, "\x00\x00" "/bin/sh"s,
        "\x00\x00" "..\\x"s, "\x00\x01" "\x95\x5C"s, "\x00\x00" "C:\\BIN\\SH"s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 512) return 0;
    const uint8_t here = data[0], path_bits = data[1];
    // The folders as the bytes say.
    for (size_t k = 0; k < 6; ++k) {
        const std::string h = root + "/" + HERE[k];
        if (here & (1u << k)) make_file(h, (here & 64) ? 0757 : 0755);
        else unlink(h.c_str());
        const OnPath& p = ON_PATH[k];
        const std::string b = (p.folder == 1 ? bin1 : bin2) + "/" + p.name;
        if (path_bits & (1u << k)) make_file(b, p.executable ? 0755 : 0644);
        else unlink(b.c_str());
    }
    const std::string planted = root + "/$$RKAN$$.BAT";
    if (path_bits & 128) make_file(planted, 0644);
    else unlink(planted.c_str());
    const std::string entry = host_session_entry(session, root, "$$RKAN$$.BAT");
    if (path_bits & 64) make_file(entry, 0600);
    else unlink(entry.c_str());
    dos_set_drive(3);
    if (dos_chdir("D:\\") != 0) std::abort();

    const bool listed = size == 3;
    const std::string word = listed ? WORDS[data[2] % (sizeof WORDS / sizeof WORDS[0])]
                                    : fuzz::text_of(data + 2, size - 2).substr(0, strnlen(reinterpret_cast<const char*>(data + 2), size - 2));
    const FoundCommand found = find_command(word);

    if ((found.kind == FOUND_NONE) != found.host.empty()) fail("a host path without a find, or none with one", word, found);
    if ((found.kind == FOUND_REFUSED) != !found.why.empty()) fail("a reason without a refusal, or none with one", word, found);
    if (found.kind != FOUND_NONE) {
        struct stat st;
        if (stat(found.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) fail("found what is not a file", word, found);
        if ((found.kind == FOUND_BATCH) != ends_with_bat(found.host)) fail("a batch file by another name", word, found);
    }
    if (word.find('/') != std::string::npos && found.kind != FOUND_NONE) fail("a host path word found something", word, found);
    if (word.find_first_of("\\:/") == std::string::npos && found.kind != FOUND_NONE) {
        const std::string folder = parent_of(found.host);
        if (folder != root && folder != session && folder != bin1 && folder != bin2)
            fail("a plain word found outside its folders", word, found);
        if (found.kind == FOUND_REFUSED && folder != root) fail("a refusal outside the current folder", word, found);
        if (found.host == planted) fail("the planted work file was found instead of the session's", word, found);
    }
    if (listed) {
        FoundCommand want = meant(word, here, path_bits);
        if (want.kind == FOUND_BATCH && want.host == session) want.host = entry;
        if (want.kind != found.kind || want.host != found.host) {
            std::fprintf(stderr, "meant kind %d host [%s]\n", want.kind, want.host.c_str());
            fail("another find than the search order gives", word, found);
        }
    }
    return 0;
}
