// The session's work files: under a session, a DOS path whose last part is K8TEMP.BAT,
// $$RKAN$$.BAT or $$RKAN$$.CAP (any case) names an entry of the session folder, directly
// in it, one for each folder; no other path does. The folder's entry name is checked
// too: it reads back as the folder it stands for, and two folders never share one.
//
// Input: a mode byte, then a DOS path (mode 0-3: the current folder; 0x80 set: the
// name is also created, written and read back), or (mode 4) two host folders split at a
// NUL byte for the entry names alone.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_session.h"

namespace {

std::string root, session;
const char* const FIXED[] = {"K8TEMP.BAT", "$$RKAN$$.BAT", "$$RKAN$$.CAP"};
const char* const CWDS[] = {"D:\\", "D:\\SUB", "D:\\SUB\\DEEP", "D:\\\x93\xFA\x96\x7B" /* 日本 */};

[[noreturn]] void fail(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "%s\n  [%s]\n  [%s]\n", what, a.c_str(), b.c_str());
    std::abort();
}

// The upper-cased last part of a DOS path after "." and "..", from the parts of the
// current folder; "" for a drive's root.
std::string last_part(const std::string& path, std::vector<std::string> parts) {
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':') start = 2;
    if (start < path.size() && (path[start] == '\\' || path[start] == '/')) parts.clear();
    std::string part;
    auto take = [&]() {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (size_t i = start; i < path.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(path[i]);
        if (is_sjis_lead(b) && i + 1 < path.size()) {
            part += path.substr(i++, 2);
        } else if (b == '\\' || b == '/') {
            take();
        } else {
            part += static_cast<char>(b);
        }
    }
    take();
    if (parts.empty()) return "";
    std::string last = parts.back();
    sjis_upper_case(last.data(), last.size());
    return last;
}

bool is_fixed(const std::string& upper) {
    for (const char* f : FIXED)
        if (upper == f) return true;
    return false;
}

// The folder an entry name stands for, read back from its "+"- and %XX-encoding.
std::string decoded(const std::string& encoded) {
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '+') {
            out += '/';
        } else if (encoded[i] == '%' && i + 2 < encoded.size()) {
            out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

void check_entries(const std::string& a, const std::string& b) {
    for (const char* name : FIXED) {
        const std::string ea = host_session_entry(session, a, name);
        const std::string eb = host_session_entry(session, b, name);
        for (const std::string* e : {&ea, &eb}) {
            const std::string base = e->substr(session.size() + 1);
            if (e->compare(0, session.size() + 1, session + "/") != 0 || base.find('/') != std::string::npos ||
                base.size() > NAME_MAX || base.size() <= std::strlen(name) + 1)
                fail("an entry outside the session folder or no name", *e, session);
            const std::string tail = "+" + std::string(name);
            if (base.compare(base.size() - tail.size(), tail.size(), tail) != 0) fail("an entry without its name", *e, name);
            const std::string encoded = base.substr(0, base.size() - tail.size());
            const std::string& folder = e == &ea ? a : b;
            if (encoded[0] != '%' || encoded.size() != 17) {
                if (decoded(encoded) != folder) fail("an entry that reads back as another folder", *e, folder);
            }
        }
        if (a != b && ea == eb) fail("two folders share an entry", a, b);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    root = fuzz::temp_dir();
    for (const char* d : {"SUB", "SUB/DEEP", "\xE6\x97\xA5\xE6\x9C\xAC", "long directory name"})
        mkdir((root + "/" + d).c_str(), 0755);
    // Real files of the fixed names: never what a session opens.
    for (const char* f : {"k8temp.bat", "SUB/$$RKAN$$.CAP", "SUB/DEEP/$$rkan$$.Bat"})
        fuzz::write_file(root + "/" + f, reinterpret_cast<const uint8_t*>("planted"), 7);
    session = fuzz::temp_dir();  // mode 0700, this user's
    setenv(SESSION_VARIABLE, session.c_str(), 1);
    fuzz::start_dos(root);
    if (host_session_dir() != session) std::abort();
    using namespace std::string_literals;
    fuzz::write_seeds({
        "\x00" "K8TEMP.BAT"s,
        "\x81" "..\\..\\$$rkan$$.cap"s,
        "\x82" "D:\\SUB\\DEEP\\$$RKAN$$.BAT\\..\\K8temp.bat"s,
        "\x83" "C:\\K8TEMP.BAT"s,
        "\x00" "D:\\LONGDI~1\\k8TEMP.bAT"s,
        "\x80" "D:\\K8TEMP.BAT.\\K8TEMP.BAT"s,
        "\x01" "K8TEMP.BAT\\"s,
        "\x00" "D:\\NOWHERE\\DEEPER\\$$RKAN$$.CAP"s,
        "\x04" "/tmp/a b\0/tmp/a+b"s,
        "\x04" "/x/%2F\0/x//"s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1024) return 0;
    const std::string rest = fuzz::text_of(data + 1, size - 1);
    const int mode = data[0] & 0x7F;
    if (mode == 4) {
        const size_t nul = rest.find('\0');
        // Host folders are absolute paths.
        check_entries("/" + rest.substr(0, nul), nul == std::string::npos ? "/" : "/" + rest.substr(nul + 1));
        return 0;
    }
    if (mode > 3) return 0;
    dos_set_drive(3);
    if (dos_chdir(CWDS[mode]) != 0) std::abort();
    const std::string path = rest.substr(0, rest.find('\0'));
    char host[PATH_MAX];
    if (dos_to_host_path(path.c_str(), host, sizeof host) != 0) return 0;
    const std::string h = host;

    // The parts of the current folder (C:'s is its root).
    if (path.size() >= 2 && path[1] == ':' && (path[0] & ~0x20) != 'C' && (path[0] & ~0x20) != 'D') return 0;
    std::vector<std::string> parts;
    {
        std::string c = CWDS[mode] + 3;
        size_t s = 0;
        while (s < c.size()) {
            size_t e = c.find('\\', s);
            parts.push_back(c.substr(s, e == std::string::npos ? std::string::npos : e - s));
            s = e == std::string::npos ? c.size() : e + 1;
        }
    }
    const bool on_c = path.size() >= 2 && path[1] == ':' && (path[0] & ~0x20) == 'C';
    const std::string last = last_part(path, on_c ? std::vector<std::string>{} : parts);
    const bool in_session = h.compare(0, session.size() + 1, session + "/") == 0;
    if (is_fixed(last)) {
        if (!in_session) fail("a fixed name outside the session", path, h);
        const std::string base = h.substr(session.size() + 1);
        if (base.find('/') != std::string::npos || base.size() > NAME_MAX ||
            base.compare(base.size() - last.size() - 1, std::string::npos, "+" + last) != 0)
            fail("a fixed name not directly in the session folder", path, h);
    } else if (in_session && !on_c) {  // C:\ is "/": a path may name the session folder itself
        fail("another name in the session folder", path, h);
    }

    if ((data[0] & 0x80) && is_fixed(last)) {
        // Made, written and read through DOS, the file is the session's; the planted
        // files of the tree keep what they held.
        DosFile* f = dos_open(path.c_str(), DOS_OPEN_CREATE);
        if (!f) return 0;  // a folder that does not exist
        dos_puts(f, "session");
        if (dos_close(f) != 0) fail("writing failed", path, h);
        FILE* in = std::fopen(h.c_str(), "rb");
        char buf[16] = {};
        if (!in || std::fread(buf, 1, sizeof buf, in) != 7 || std::memcmp(buf, "session", 7) != 0)
            fail("the session's entry does not hold what was written", path, h);
        std::fclose(in);
        if (dos_delete(path.c_str()) != 0 || access(h.c_str(), F_OK) == 0) fail("deleting left the entry", path, h);
        for (const char* planted : {"k8temp.bat", "SUB/$$RKAN$$.CAP", "SUB/DEEP/$$rkan$$.Bat"}) {
            FILE* p = std::fopen((root + "/" + planted).c_str(), "rb");
            char pb[16] = {};
            if (!p || std::fread(pb, 1, sizeof pb, p) != 7 || std::memcmp(pb, "planted", 7) != 0)
                fail("a planted file was changed", planted, path);
            std::fclose(p);
        }
    }
    return 0;
}
