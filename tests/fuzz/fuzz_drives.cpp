// K8_DRIVES as a user might write it: whatever the entries, the layer starts on a
// mapped drive, every mapped drive's root is an existing host folder, and each reports
// a free space within what DOS can hold.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"

namespace {

std::string root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = fuzz::temp_dir();
    mkdir((root + "/sub").c_str(), 0755);
    if (symlink("sub", (root + "/link").c_str()) != 0) {}
    fuzz::write_file(root + "/file", nullptr, 0);
    fuzz::write_seeds({
        "C=/;D=" + root + ",free=102400",
        "c=/tmp;d=sub,free=999999999999999999;E=link;F=file;G=;=x;HH=/;I=/nonexistent",
        "D=" + root + "/sub,free=,free=5;D=" + root + ";;;Z=/,free=512",
        "C=" + root + ",free=18446744073709551615;C=/proc,free=0",
    });
    // Relative folders ("sub") are taken from here.
    if (chdir(root.c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::text_of(data, size);
    if (text.find('\0') != std::string::npos) return 0;  // an environment value has none
    setenv("K8_DRIVES", text.c_str(), 1);
    // The layer names each bad entry on standard error: not for every run.
    const int saved_stderr = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    close(null_fd);
    dos_init();
    dup2(saved_stderr, 2);
    close(saved_stderr);

    if (!dos_drive_mapped(dos_get_drive())) std::abort();
    for (int d = 0; d < 26; ++d) {
        if (!dos_drive_mapped(d)) continue;
        const std::string drive_root = std::string(1, static_cast<char>('A' + d)) + ":\\";
        char host[4096];
        if (dos_to_host_path(drive_root.c_str(), host, sizeof host) != 0 || host[0] != '/') std::abort();
        struct stat st;
        if (stat(host, &st) != 0 || !S_ISDIR(st.st_mode)) std::abort();
        DosFreeSpace f;
        if (dos_free_space(d + 1, &f) == 0 &&
            static_cast<long long>(f.sectors_per_cluster) * f.free_clusters * f.bytes_per_sector > 0x7FFF8000LL)
            std::abort();
    }
    return 0;
}
