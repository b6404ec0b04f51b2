// Hostile host names (any bytes but "/" and NUL: invalid UTF-8, characters Shift-JIS
// lacks, names that differ only in case, long names sharing a start, dots anywhere)
// in one folder mapped as D:. Every entry is listed once, under a DOS name no other
// entry has, and each listed name resolves back to its own entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

std::string root;

void empty_root() {
    DIR* d = opendir(root.c_str());
    if (!d) std::abort();
    while (const struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const std::string path = root + "/" + e->d_name;
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    root = fuzz::temp_dir();
    using namespace std::string_literals;
    fuzz::write_seeds({
        "a.txt/A.TXT/a.Txt/readme/README./.hidden/...dots..."s,
        "long file name one.text/long file name two.text/longfi~1.tex/LONGFI~2.TEX"s,
        "\xe6\x97\xa5\xe6\x9c\xac.txt/\xe8\xa1\xa8.txt/\xf0\x9f\x98\x80.txt/\xff\xfe\x80.bin"s,
        "x.tar.gz/x.tar.bz2/.x/x./x..y/ x/x /CON/nul.txt/a+b[c].d;e"s,
        "12345678.123/123456789.12/1234567.1234/\x81\x5c.txt/\x81/\x82\xa0"s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    empty_root();
    std::set<std::string> made;
    size_t start = 0;
    for (size_t i = 0; i <= size && made.size() < 16; ++i) {
        if (i < size && data[i] != '/' && data[i] != 0) continue;
        std::string name(reinterpret_cast<const char*>(data + start), i - start);
        start = i + 1;
        if (name.empty() || name == "." || name == ".." || name.size() > 200 || made.count(name)) continue;
        const std::string path = root + "/" + name;
        // Every fourth one a folder.
        const bool folder = made.size() % 4 == 3;
        if (folder ? mkdir(path.c_str(), 0755) != 0 : [&] {
                int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0) return true;
                close(fd);
                return false;
            }())
            continue;
        made.insert(name);
    }
    fuzz::start_dos(root);

    std::set<std::string> dos_names, host_paths;
    DosFind find;
    for (int r = dos_find_first("D:\\*.*", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY, &find); r == 0;
         r = dos_find_next(&find)) {
        const std::string dos = find.record.name;
        if (dos == "." || dos == "..") continue;
        if (dos.empty() || dos.size() > 12 || !dos_names.insert(dos).second) std::abort();
        char host[4096];
        if (dos_to_host_path(("D:\\" + dos).c_str(), host, sizeof host) != 0) std::abort();
        const std::string h = host;
        if (h.compare(0, root.size() + 1, root + "/") != 0 || !made.count(h.substr(root.size() + 1))) std::abort();
        if (!host_paths.insert(h).second) std::abort();
    }
    if (dos_names.size() != made.size()) std::abort();
    return 0;
}
