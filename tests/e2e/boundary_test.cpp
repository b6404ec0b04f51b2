// The programs reach the host only through src/platform (and the front ends); this
// keeps the same shell runnable in a terminal, headless under test, or elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

TEST(Boundary, SubsystemsUseNoHostCallsOfTheirOwn) {
    const std::regex forbidden(
        R"(#include\s*<(filesystem|termios\.h|unistd\.h|dirent\.h|sys/stat\.h|fcntl\.h|iostream)>)"
        R"(|\b(getenv|fopen|popen|system|printf|fprintf|puts|fputs|opendir|stat|isatty)\s*\()"
        R"(|std::(cout|cerr))");
    std::string offenders;
    for (const char* dir : {"screen", "graphics", "shell", "colour", "filesel", "finder", "freespace", "caller"}) {
        fs::path root = fs::path(K8_SOURCE_DIR) / "src" / dir;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::directory_iterator(root)) {
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                if (std::regex_search(line, forbidden))
                    offenders += entry.path().string() + ":" + std::to_string(n) + ": " + line + "\n";
            }
        }
    }
    EXPECT_EQ(offenders, "");
}
