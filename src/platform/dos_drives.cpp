// The drives: K8_DRIVES read into drive roots (with their free= figures), the start
// drive and directory taken from the host working directory, and the current drive
// and each drive's current directory.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/host_console.h"

namespace dos_internal {

DosState dos;

// Called first by the functions below that read the drives, so the environment is read on first
// use and no caller has to start the module itself.
void ensure_init() {
    if (!dos.ready) dos_init();
}

namespace {

// Eighteen digits at most, so the largest value, 999999999999999999, still fits a long long and
// the loop cannot overflow. On failure *bytes is left untouched.
bool parse_free(const std::string& text, long long* bytes) {
    if (text.empty() || text.size() > 18) return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *bytes = value;
    return true;
}

void drive_entry_error(const std::string& entry, const char* why) {
    host_console_flush();
    std::string line = "K8_DRIVES: ignoring \"" + entry + "\": " + why + "\n";
    if (write(2, line.data(), line.size()) < 0) return;
}

// Every check comes before the drive is touched, so a rejected entry leaves an earlier mapping of
// the same letter in force, while a valid one replaces it and puts its current directory back at
// the root.
void read_drive_entry(const std::string& entry) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
        drive_entry_error(entry, "no \"=\" (expected LETTER=DIRECTORY)");
        return;
    }
    std::string letter = entry.substr(0, eq);
    if (letter.size() != 1 || !((letter[0] >= 'A' && letter[0] <= 'Z') || (letter[0] >= 'a' && letter[0] <= 'z'))) {
        drive_entry_error(entry, "the drive must be one letter A to Z");
        return;
    }
    std::string dir = entry.substr(eq + 1);
    long long free_bytes = -1;
    // The last ",free=" counts, so a directory whose own name contains that text can still be
    // given by adding an option after it. Without an option free_bytes stays -1.
    size_t option = dir.rfind(",free=");
    if (option != std::string::npos) {
        if (!parse_free(dir.substr(option + 6), &free_bytes)) {
            drive_entry_error(entry, "free= needs a number of bytes");
            return;
        }
        dir.resize(option);
    }
    char real[PATH_MAX];
    if (dir.empty() || !realpath(dir.c_str(), real) || !is_host_dir(real)) {
        drive_entry_error(entry, "no such directory");
        return;
    }
    // Clearing bit 0x20 folds lower case to upper: 'c' (0x63) becomes 'C' (0x43), index 2.
    Drive& drive = dos.drives[(letter[0] & ~0x20) - 'A'];
    drive.mapped = true;
    drive.root = real;
    drive.cwd.clear();
    drive.cwd_host = drive.root;
    drive.free_bytes = free_bytes;
}

}  // namespace

}  // namespace dos_internal

using namespace dos_internal;

void dos_init() {
    dos = DosState{};
    table_cache.clear();
    // Set before the drives are read, so that an ensure_init reached from the work below returns
    // at once instead of starting over.
    dos.ready = true;
    dos.euid = geteuid();
    int count = getgroups(0, nullptr);
    if (count > 0) {
        dos.groups.resize(static_cast<size_t>(count));
        count = getgroups(count, dos.groups.data());
        dos.groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
    }
    // getgroups need not include the effective group, so it is added; a duplicate does no harm to
    // a membership search.
    dos.groups.push_back(getegid());
    const char* spec = getenv("K8_DRIVES");
    std::string text = spec && *spec ? spec : "C=/";
    size_t start = 0;
    // An entry ending at the end of the text sets start to size + 1, which stops the loop; empty
    // entries, as in "C=/;;D=/tmp", are skipped.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        if (!entry.empty()) read_drive_entry(entry);
        start = end + 1;
    }
    bool any = false;
    for (const Drive& d : dos.drives) any = any || d.mapped;
    if (!any) read_drive_entry("C=/");
    char here[PATH_MAX];
    std::string rest;
    // Needs the drives already mapped. When the working directory is unreadable or on no drive,
    // the lowest mapped letter becomes current, at its root.
    int start_drive = getcwd(here, sizeof here) ? drive_of_host_path(here, &rest) : -1;
    if (start_drive >= 0) {
        dos.current = start_drive;
        Drive& drive = dos.drives[start_drive];
        drive.cwd = host_rest_to_comps(drive.root, rest);
        drive.cwd_host = host_join(drive.root, drive.cwd, drive.cwd.size());
    } else {
        for (int d = 0; d < 26; ++d) {
            if (dos.drives[d].mapped) {
                dos.current = d;
                break;
            }
        }
    }
}

int dos_get_drive() {
    ensure_init();
    return dos.current;
}

void dos_set_drive(int drive) {
    ensure_init();
    if (drive >= 0 && drive < 26 && dos.drives[drive].mapped) dos.current = drive;
}

int dos_drive_mapped(int drive) {
    ensure_init();
    return drive >= 0 && drive < 26 && dos.drives[drive].mapped ? 1 : 0;
}

int dos_get_cwd(int drive_1based, char* out, size_t out_size) {
    ensure_init();
    // 0 means the current drive, 1 is A, 2 is B; dos_set_drive and dos_drive_mapped count from 0
    // for A instead.
    int drive = drive_1based == 0 ? dos.current : drive_1based - 1;
    if (drive < 0 || drive > 25 || !dos.drives[drive].mapped) return -1;
    std::string text = dos_cwd_text(dos.drives[drive]);
    if (text.size() + 1 > out_size) return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

// Changes the directory of the drive the path names, without making that drive current. Both
// checks precede the swaps, so a failure leaves the old directory; cwd and cwd_host must change
// together.
int dos_chdir(const char* path) {
    if (!path || !*path) return -1;
    if (!resolve(path, &resolved)) return -1;
    if (!resolved.last_is_real_dir && !is_host_dir(resolved.host)) return -1;
    // The old components go back to the scratch, whose strings the next call reuses.
    Drive& drive = dos.drives[resolved.drive];
    std::swap(drive.cwd, resolved.comps);
    std::swap(drive.cwd_host, resolved.host);
    return 0;
}
