#include "freespace/launcher.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/dos_command_line.h"
#include "platform/machine.h"

namespace {

// Reading the options either lets the run go on or has ended it (message written).
enum OptionResult { OPTIONS_OK, OPTIONS_ENDED };

void show_banner(const LaunchSettings& s) {
    if (s.silent) return;
    if (!s.mono) console_puts("\033[35;5m");
    console_puts("Sorago Version 1.03\n");
    if (!s.mono) console_puts("\033[0m");
}

void launcher_fail(const LaunchSettings& s, const char* message) {
    if (s.silent) return;
    if (!s.mono) console_puts("\033[31m");
    console_puts(message);
    console_puts("\n");
    if (!s.mono) console_puts("\033[0m");
}

void show_result(const LaunchSettings& s, int32_t free_bytes) {
    if (s.silent) return;
    show_banner(s);
    if (!s.mono) console_puts("\033[36m");
    console_printf("%s%s%ld%s\n", s.drive_label.c_str(), sjis("ドライブの空き容量は"),
                   static_cast<long>(free_bytes), sjis("バイト"));
    if (!s.mono) console_puts("\033[0m");
}

// Written even under -S: whoever asks for help wants to see it.
void show_usage() {
    console_puts(sjis("使用方法: SORAGO [options] [起動コマンド]\n\n"));
    console_puts(sjis("[options]   -Dn (n:A～Z):ドライブ名\n"));
    console_puts(sjis("            -Fn (n:キロバイト):空き容量指定\n"));
    console_puts(sjis("            -S :サイレントモード\n"));
    console_puts(sjis("            -M :モノクロモード\n"));
    console_puts(sjis("            -R :リバースモード\n"));
}

// -F: a whole number as the C library reads one with base 0 (leading blanks, a sign,
// 0x hexadecimal, leading 0 octal), nothing left over. The byte count must fit 32
// signed bits, so that a large value is refused instead of wrapping into a threshold
// that means something else.
bool read_threshold(const char* text, int32_t* bytes) {
    constexpr long long LIMIT_KB = INT32_MAX / 1024;  // 2097151; -2097152 still fits
    errno = 0;
    char* end = nullptr;
    long long kb = std::strtoll(text, &end, 0);
    if (*end != '\0' || errno == ERANGE) return false;
    if (kb > LIMIT_KB || kb < -LIMIT_KB - 1) return false;
    *bytes = static_cast<int32_t>(kb * 1024);
    return true;
}

// Reads the leading "-" arguments; *next is the first argument of the command.
OptionResult read_options(LaunchSettings& s, int argc, char** argv, int* next) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char* arg = argv[i];
        switch (arg[1]) {
        case 'F':
        case 'f':
            if (!read_threshold(arg + 2, &s.threshold_bytes)) {
                show_banner(s);
                launcher_fail(s, sjis("パラメータエラー（空き容量指定）"));
                return OPTIONS_ENDED;
            }
            break;
        case 'D':
        case 'd': {
            std::string upper = arg;
            sjis_upper_case(upper.data(), upper.size());
            s.drive_label = upper.substr(2);
            // The character before A (40h) stands for the current drive; a plain -D
            // gives 0 - 40h, which is out of range like any other non-letter.
            s.drive_number = static_cast<uint8_t>(static_cast<uint8_t>(upper[2]) - 0x40);
            if (s.drive_number > 26) {
                show_banner(s);
                launcher_fail(s, sjis("パラメータエラー（ドライブ名）"));
                return OPTIONS_ENDED;
            }
            break;
        }
        case 'S':
        case 's':
            s.silent = 1;
            break;
        case 'M':
        case 'm':
            s.mono = 1;
            break;
        case 'R':
        case 'r':
            s.reverse = 1;
            break;
        case '?':
        case 'H':
        case 'h':
            show_usage();
            return OPTIONS_ENDED;
        default:
            break;  // unknown options are accepted and ignored
        }
    }
    *next = i;
    return OPTIONS_OK;
}

// Free space in bytes; false when the drive has no mapping or cannot be measured.
bool measure_free_space(uint8_t drive_number, int32_t* bytes) {
    int drive = drive_number == 0 ? dos_get_drive() : drive_number - 1;
    if (!dos_drive_mapped(drive)) return false;
    DosFreeSpace space{};
    if (dos_free_space(drive_number, &space) != 0) return false;
    long long product = static_cast<long long>(space.free_clusters) *
                        space.bytes_per_sector * space.sectors_per_cluster;
    // DOS caps the figure below 2 GB; should a larger one come, it reads as the most
    // there is, never as a wrapped negative.
    *bytes = product > INT32_MAX ? INT32_MAX : static_cast<int32_t>(product);
    return true;
}

// The command for the interpreter, each argument followed by one blank. One argument
// is a command line of its own ("df -h > f", or "" for the command of one blank); several
// reach it each quoted, so that it sees exactly those words and evaluates none of them
// again ("sh" "-c" "echo ran >> f"). DOS path words become host paths either way.
std::string launch_command_for_host(const std::vector<std::string>& words) {
    if (words.empty()) return "";
    if (words.size() == 1) return dos_command_line_for_host(words[0] + " ");
    return dos_words_for_host(words);
}

}  // namespace

int run_launcher(int argc, char** argv) {
    LaunchSettings s;
    s.drive_label = sjis("カレント");

    int next = argc;
    if (read_options(s, argc, argv, &next) == OPTIONS_ENDED) return LAUNCH_EXIT_ERROR;
    const std::vector<std::string> words(argv + next, argv + argc);
    s.launch_command = launch_command_for_host(words);

    int32_t free_bytes = 0;
    if (!measure_free_space(s.drive_number, &free_bytes)) {
        show_banner(s);
        launcher_fail(s, sjis("パラメータエラー（ドライブ名）"));
        return LAUNCH_EXIT_ERROR;
    }
    show_result(s, free_bytes);

    // Equality makes the condition hold in both directions.
    bool met = s.reverse ? free_bytes >= s.threshold_bytes : free_bytes <= s.threshold_bytes;
    if (!met) return LAUNCH_EXIT_NOT_MET;
    if (!s.launch_command.empty()) {
        console_flush();  // the report comes before whatever the command writes
        // Its exit status is not looked at; without COMSPEC nothing runs.
        dos_run_host_line(s.launch_command);
    }
    return LAUNCH_EXIT_MET;
}
