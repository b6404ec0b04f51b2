// Sessions: each run of k8 has a private folder of its own, named to the programs it
// starts in K8_SESSION. Under a session the virtual MS-DOS keeps the work files with
// fixed names (K8TEMP.BAT, $$RKAN$$.BAT, $$RKAN$$.CAP) of every DOS folder in it, so no
// other session, user or earlier run can see, replace or replay them.
#pragma once

#include <string>

constexpr const char* SESSION_VARIABLE = "K8_SESSION";

// The session folder of this run: K8_SESSION when it names a folder of this user's
// that nobody else can enter or replace; "" without a session (unset, or a folder that
// is not such a one).
std::string host_session_dir();

// Whether the upper-cased DOS file name is one of the fixed work names a session keeps.
bool host_session_keeps(const std::string& upper_name);

// The session folder's entry for the fixed name in a host folder: one entry for each
// folder and name.
std::string host_session_entry(const std::string& session_dir, const std::string& host_folder,
                               const std::string& upper_name);

// For k8: removes what this user's killed sessions left, makes the session folder (mode
// 0700; in $XDG_RUNTIME_DIR when that is this user's own and private, else a new folder
// under $TMPDIR or /tmp), names it in K8_SESSION and removes it again at exit and on
// SIGINT, SIGTERM and SIGHUP. false, with *why, when no folder could be made.
bool host_session_start(std::string* why);

// Removes the session folder now (at exit it happens by itself).
void host_session_end();

// Removes this user's leftovers of killed sessions in a folder: entries named
// k8-session.PID.XXXXXX that are real folders of this user, whose process is gone and
// that no running k8 holds. Links are never followed. Returns how many were removed.
int host_remove_dead_sessions(const std::string& base_dir);
