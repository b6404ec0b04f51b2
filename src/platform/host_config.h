// Where the user keeps the system's own files on the host, and the host facts the menu
// check reports about the folders and files a menu names.
#pragma once

#include <string>

// $XDG_CONFIG_HOME/k8menu, or ~/.config/k8menu when XDG_CONFIG_HOME is unset, empty or
// not absolute (as the XDG base directory rules have it); "" when there is no home.
std::string host_user_config_dir();

// 1 when something (of any kind) is at the path.
int host_path_exists(const std::string& host_path);
// 1 when the path is a folder this user can create files in; 0 with the reason in why.
int host_dir_is_writable(const std::string& host_path, std::string* why);
