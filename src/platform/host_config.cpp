/*
 * Looks up the environment and the file system afresh on each call, keeping and creating nothing,
 * so an answer may be outdated when used.
 */
#include "platform/host_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string host_user_config_dir() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/k8menu";
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return "";
    return std::string(home) + "/.config/k8menu";
}

int host_path_exists(const std::string& host_path) {
    struct stat st;
    // lstat does not follow a link, so a dangling one still counts as present.
    return lstat(host_path.c_str(), &st) == 0 ? 1 : 0;
}

int host_dir_is_writable(const std::string& host_path, std::string* why) {
    struct stat st;
    if (stat(host_path.c_str(), &st) != 0) {
        *why = "does not exist";
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = "is not a directory";
        return 0;
    }
    // Creating an entry takes search permission besides write; access tests the real user ID.
    if (access(host_path.c_str(), W_OK | X_OK) != 0) {
        *why = "is not writable";
        return 0;
    }
    return 1;
}
