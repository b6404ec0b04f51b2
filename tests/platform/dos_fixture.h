// A host directory tree made for one test and mapped as drive D:, the host working
// directory inside it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

struct DosTree {
    std::string root;

    DosTree() : root(test_support::make_temp_dir("/tmp/k8dos-XXXXXX")) {
        // Without a tree the test's files would land below "/".
        if (root.empty()) std::abort();
    }
    ~DosTree() {
        std::error_code ec;
        fs::current_path("/", ec);
        test_support::remove_tree(root);
    }
    std::string path(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }
    void dir(const std::string& rel) const { fs::create_directories(path(rel)); }
    void file(const std::string& rel, const std::string& bytes = "") const { test_support::write_file(path(rel), bytes); }
    std::string read(const std::string& rel) const { return test_support::read_file(path(rel)); }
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
