// Directory identity for tree walks that must not follow a link loop forever.
#include <sys/stat.h>

#include "platform/dos.h"

int dos_dir_identity(const char* dos_path, uint64_t* dev, uint64_t* ino) {
    char host[4096];
    if (dos_to_host_path(dos_path, host, sizeof host) != 0) return -1;
    struct stat st;
    if (stat(host, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    *dev = static_cast<uint64_t>(st.st_dev);
    *ino = static_cast<uint64_t>(st.st_ino);
    return 0;
}
