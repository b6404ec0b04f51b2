// Find first / find next over one host directory of 10,000 entries: mostly long names
// that need aliases, some valid 8.3 names, some subdirectories. Reports entries per
// second and the stat calls each entry cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos.h"

namespace {

// Fills a temporary host directory once, maps it as drive X: and times complete find first / find
// next walks over it, either for full records or for names only. Both benchmarks share one
// directory object, built on first use and removed at exit, so making 10,000 entries stays outside
// the timed loops. K8_DRIVES has to be set before dos_init, and the directory has to exist before
// a walk names X:.
struct BigDirectory {
    std::string root;
    BigDirectory() {
        char templ[] = "/tmp/k8bench-XXXXXX";
        root = mkdtemp(templ);
        char name[64];
        // Gives 500 directories, 500 names that fit 8.3 and 9,000 long ones: 0 makes "Directory
        // 00000", 10 makes "F00010.TXT", 11 makes "library-00011.so.1.2". The test for 20 stands
        // first because its multiples also divide by 10.
        for (int i = 0; i < 10000; ++i) {
            if (i % 20 == 0) {
                std::snprintf(name, sizeof name, "/Directory %05d", i);
                mkdir((root + name).c_str(), 0755);
                continue;
            }
            if (i % 10 == 0) std::snprintf(name, sizeof name, "/F%05d.TXT", i);
            else std::snprintf(name, sizeof name, "/library-%05d.so.1.2", i);
            int fd = open((root + name).c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) close(fd);
        }
        setenv("K8_DRIVES", ("C=/;X=" + root).c_str(), 1);
        dos_init();
    }
    ~BigDirectory() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

BigDirectory& directory() {
    static BigDirectory d;
    return d;
}

void walk(benchmark::State& state, bool names_only) {
    directory();
    long long entries = 0;
    // The counter runs on across benchmarks, so only the difference counts; it is read after
    // directory() to leave set-up out.
    unsigned long long stats_before = dos_entry_stat_count();
    for (auto _ : state) {
        DosFind f;
        int r = names_only ? dos_find_first_names("X:\\*.*", 0x10, &f) : dos_find_first("X:\\*.*", 0x10, &f);
        for (; r == 0; r = dos_find_next(&f)) {
            benchmark::DoNotOptimize(f.record.name[0]);
            ++entries;
        }
    }
    state.SetItemsProcessed(entries);
    state.counters["entries_per_second"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
    // With no entries found the divisor becomes 1, which avoids dividing by zero.
    state.counters["stats_per_entry"] =
        static_cast<double>(dos_entry_stat_count() - stats_before) / static_cast<double>(entries ? entries : 1);
}

void BM_FindFullRecords(benchmark::State& state) { walk(state, false); }
void BM_FindNamesOnly(benchmark::State& state) { walk(state, true); }

}  // namespace

BENCHMARK(BM_FindFullRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNamesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
