// The work files with fixed names under a session: every DOS folder's K8TEMP.BAT,
// $$RKAN$$.BAT and $$RKAN$$.CAP live in the session folder, so that whatever opens,
// makes, deletes or hands them to a host program reaches the session's own file.
#include "platform/dos_internal.h"
#include "platform/host_session.h"

namespace dos_internal {

void map_to_session(Resolved* out) {
    if (out->comps.empty() || !host_session_keeps(out->comps.back().dos)) return;
    std::string session = host_session_dir();
    if (session.empty()) return;
    std::string folder = host_join(dos.drives[out->drive].root, out->comps, out->comps.size() - 1);
    out->host = host_session_entry(session, folder, out->comps.back().dos);
    out->last_is_real_dir = false;
    out->in_session = true;
}

}  // namespace dos_internal
