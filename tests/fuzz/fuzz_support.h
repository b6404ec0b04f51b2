// Shared pieces of the fuzz targets: a scratch directory mapped as drive D:, standard
// output sent to /dev/null (the programs' messages would drown libFuzzer's report), and
// the seed corpus each target makes for itself.
//
// Seeds: with K8_FUZZ_SEEDS=dir in the environment a target writes its seeds into dir
// while it starts, before libFuzzer reads the corpus directories, so
//   K8_FUZZ_SEEDS=seeds ./fuzz_x corpus seeds
// starts from them.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/graphics_layer.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/text_screen.h"

namespace fuzz {

inline void quiet_stdout() {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        dup2(null_fd, 1);
        close(null_fd);
    }
}

// A fresh /tmp/k8fXXXXX (an 8.3 name), left for the next run to reuse: targets run until
// killed, and the directory holds only a few small files.
inline std::string temp_dir() {
    char templ[] = "/tmp/k8fXXXXXX";
    const char* made = mkdtemp(templ);
    return made ? made : "/tmp";
}

// Maps root as D: (with the free space fixed) and makes it the current drive and
// directory.
inline void start_dos(const std::string& root) {
    const std::string drives = "C=/;D=" + root + ",free=1048576";
    setenv("K8_DRIVES", drives.c_str(), 1);
    if (chdir(root.c_str()) != 0) std::abort();
    dos_init();
}

// A fresh scratch drive D: (as start_dos) with the text and graphics screens started,
// for targets whose message boxes draw their frames; returns the scratch directory.
inline std::string start_screens_on_scratch_drive() {
    const std::string root = temp_dir();
    start_dos(root);
    machine_reset();
    screen_start();
    graphics_start();
    return root;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

inline void write_seeds(const std::vector<std::string>& seeds) {
    const char* dir = getenv("K8_FUZZ_SEEDS");
    if (!dir || !dir[0]) return;
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(dir) + "/seed_" + std::to_string(i);
        write_file(path, reinterpret_cast<const uint8_t*>(seeds[i].data()), seeds[i].size());
    }
}

// The rest of the input as a NUL-ended text (embedded NULs end it early, as they would
// in the programs).
inline std::string text_of(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Key words from pairs of input bytes (character code, scan code), at most max of them.
inline std::vector<uint16_t> key_words(const uint8_t* data, size_t size, size_t max) {
    std::vector<uint16_t> keys;
    for (size_t i = 0; i + 1 < size && keys.size() < max; i += 2)
        keys.push_back(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
    return keys;
}

inline void clear_key_buffer() {
    machine().key_head = 0;
    machine().key_count = 0;
    machine().dos_pending_count = 0;
    machine().dos_pending_pos = 0;
}

}  // namespace fuzz
