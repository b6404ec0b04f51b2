// Free space of a drive: the free= figure or the host file system's, capped and given
// in the clusters DOS counts in.
#include <sys/statvfs.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"

using namespace dos_internal;

namespace {

constexpr long long FREE_CAP = 0x7FFF8000LL;  // 65535 clusters x 64 sectors x 512 bytes

// Sectors as clusters: exact whenever some cluster size divides them into at most
// 65535 clusters (the smallest such size), else the smallest power of two that fits.
void sectors_to_clusters(long long sectors, uint16_t* per_cluster, uint16_t* clusters) {
    for (long long spc = 1; spc <= 65535; ++spc) {
        if (sectors % spc == 0 && sectors / spc <= 65535) {
            *per_cluster = static_cast<uint16_t>(spc);
            *clusters = static_cast<uint16_t>(sectors / spc);
            return;
        }
    }
    long long spc = 1;
    while (sectors / spc > 65535) spc *= 2;
    *per_cluster = static_cast<uint16_t>(spc);
    *clusters = static_cast<uint16_t>(sectors / spc);
}

}  // namespace

int dos_free_space(int drive_1based, DosFreeSpace* out) {
    ensure_init();
    int d = drive_1based == 0 ? dos.current : drive_1based - 1;
    if (d < 0 || d > 25 || !dos.drives[d].mapped || !out) return -1;
    const Drive& drive = dos.drives[d];
    long long free_bytes, total_bytes;
    if (drive.free_bytes >= 0) {
        free_bytes = drive.free_bytes;
        total_bytes = drive.free_bytes;
    } else {
        struct statvfs vfs;
        if (statvfs(drive.root.c_str(), &vfs) != 0) return -1;
        unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        unsigned long long avail = static_cast<unsigned long long>(vfs.f_bavail);
        unsigned long long blocks = static_cast<unsigned long long>(vfs.f_blocks);
        // Compared before multiplying, so that a huge file system cannot overflow.
        free_bytes = avail > static_cast<unsigned long long>(FREE_CAP) / unit ? FREE_CAP : static_cast<long long>(avail * unit);
        total_bytes = blocks > static_cast<unsigned long long>(FREE_CAP) / unit ? FREE_CAP : static_cast<long long>(blocks * unit);
    }
    free_bytes = std::min(free_bytes, FREE_CAP);
    total_bytes = std::max(std::min(total_bytes, FREE_CAP), free_bytes);
    out->bytes_per_sector = 512;
    sectors_to_clusters(free_bytes / 512, &out->sectors_per_cluster, &out->free_clusters);
    // Both counts are in clusters of the free figure's size.
    long long total = total_bytes / 512 / out->sectors_per_cluster;
    out->total_clusters = static_cast<uint16_t>(std::min(total, 65535LL));
    return 0;
}
