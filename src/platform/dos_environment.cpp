// The environment as DOS programs read it: the host's, with COMSPEC always set and a
// host PATH given in DOS form.
#include <cstdlib>
#include <list>
#include <utility>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"

using namespace dos_internal;

const char* dos_getenv(const char* name) {
    ensure_init();
    if (!name) return nullptr;
    const char* value = getenv(name);
    // MS-DOS always has an interpreter; one set to nothing stays nothing.
    if (!value && std::strcmp(name, "COMSPEC") == 0) return "/bin/sh";
    if (!value || std::strcmp(name, "PATH") != 0 || std::strchr(value, ';')) return value;
    // Earlier results stay valid for callers that still hold them.
    static std::list<std::pair<std::string, std::string>> converted;
    if (!converted.empty() && converted.back().first == value) return converted.back().second.c_str();
    std::string dos_path;
    std::string host = value;
    size_t start = 0;
    while (start <= host.size()) {
        size_t end = host.find(':', start);
        if (end == std::string::npos) end = host.size();
        std::string dir = host.substr(start, end - start);
        start = end + 1;
        // Relative entries name no fixed directory and would mean something else from
        // every current directory: they are left out, as are directories on no drive.
        if (dir.empty() || dir[0] != '/') continue;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        std::string d = host_dir_to_dos(dir);
        if (d.empty()) continue;
        if (!dos_path.empty()) dos_path += ';';
        dos_path += d;
    }
    converted.emplace_back(host, dos_path);
    return converted.back().second.c_str();
}
