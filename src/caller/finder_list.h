// The finder's list in a CAP line of the finder batch ("CAP -dE C:\TMP\$$RKAN$$.CAP"):
// shown only when it is this user's own trusted file, and with the user's pager when no
// program named CAP exists.
#pragma once

#include <string>

// The arguments of a CAP line. "" when the list they name may be shown (or is no
// finder list, or is missing: the viewer says so), else the reason, with *host the list.
std::string finder_list_fault(const std::string& args, std::string* host);

// Shows the list the arguments name with the user's pager.
void show_finder_list(const std::string& args);
