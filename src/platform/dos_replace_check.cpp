#include "platform/dos_replace_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/dos.h"

int dos_replace_possible(const char* path) {
    char host[PATH_MAX];
    if (dos_to_host_path(path, host, sizeof host) != 0) return -1;
    struct stat st;
    if (lstat(host, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return -1;
    std::string dir = host;
    size_t slash = dir.rfind('/');
    dir.resize(slash == 0 ? 1 : slash);
    struct stat dir_st;
    if (stat(dir.c_str(), &dir_st) != 0) return -1;
    // In a sticky directory only the file's owner, the directory's owner or root may
    // replace it.
    uid_t me = geteuid();
    if ((dir_st.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && dir_st.st_uid != me) return -1;
    return 0;
}
