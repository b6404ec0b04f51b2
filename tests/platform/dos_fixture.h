// A host directory tree made for one test and mapped as drive D:, the host working
// directory inside it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace fs = std::filesystem;

struct DosTree {
    std::string root;

    DosTree() {
        char templ[] = "/tmp/k8dos-XXXXXX";
        root = mkdtemp(templ);
    }
    ~DosTree() {
        std::error_code ec;
        fs::current_path("/", ec);
        fs::remove_all(root, ec);
    }
    std::string path(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }
    void dir(const std::string& rel) const { fs::create_directories(path(rel)); }
    void file(const std::string& rel, const std::string& bytes = "") const {
        std::ofstream out(path(rel), std::ios::binary);
        out << bytes;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Maps the tree as D: (plus any further entries) and starts the DOS layer in rel.
    void start(const std::string& rel = "", const std::string& more = "") const {
        std::string drives = "C=/;D=" + root + more;
        setenv("K8_DRIVES", drives.c_str(), 1);
        fs::current_path(path(rel));
        dos_init();
    }
};

inline std::string host_of(const std::string& dos_path) {
    char buf[4096];
    if (dos_to_host_path(dos_path.c_str(), buf, sizeof buf) != 0) return "<none>";
    return buf;
}

struct Listed {
    std::string name;
    uint8_t attr;
};

inline std::vector<Listed> list_dos(const std::string& pattern, uint8_t mask, bool names_only = false) {
    std::vector<Listed> out;
    DosFind f;
    int r = names_only ? dos_find_first_names(pattern.c_str(), mask, &f) : dos_find_first(pattern.c_str(), mask, &f);
    for (; r == 0; r = dos_find_next(&f)) out.push_back({f.record.name, f.record.attr});
    return out;
}

inline std::vector<std::string> names_of(const std::vector<Listed>& listed) {
    std::vector<std::string> out;
    for (const Listed& l : listed) out.push_back(l.name);
    return out;
}
