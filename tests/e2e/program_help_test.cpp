// --help and --version of the programs, and the manual pages' option lists held
// against what --help lists.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace {

const std::string BIN = K8_BINARY_DIR;
const char* const PROGRAMS[] = {"k8", "k8menu", "k8menu-window", "rokan", "sorago"};

test_support::RunResult run(const std::string& program, std::vector<std::string> args) {
    test_support::Run r;
    r.program = BIN + "/" + program;
    r.args = std::move(args);
    r.env = {"PATH=/usr/bin:/bin", "K8_DRIVES=C=/tmp"};
    r.cwd = "/tmp";  // no menu data file: the answer must not depend on one
    r.capture_stderr = true;
    return test_support::run_program(r);
}

// The option names of a text: "-CAP", "-D" of "-Dxx" (the value is in lower case),
// "-h", "--check".
std::set<std::string> option_names(const std::vector<std::string>& words) {
    std::set<std::string> names;
    for (const std::string& w : words) {
        if (w.rfind("--", 0) == 0) {
            names.insert(w);
            continue;
        }
        size_t end = 1;
        while (end < w.size() && (std::isupper(static_cast<unsigned char>(w[end])) || std::isdigit(static_cast<unsigned char>(w[end])) || w[end] == '?')) ++end;
        names.insert(end == 1 ? w : w.substr(0, end));
    }
    return names;
}

// The options --help lists: "  -h, -H, -?   text" gives -h, -H and -?.
std::set<std::string> help_options(const std::string& help) {
    std::vector<std::string> words;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        std::string head = line.substr(2, line.find("  ", 2) - 2);
        for (size_t at = 0; at != std::string::npos;) {
            size_t comma = head.find(", ", at);
            words.push_back(head.substr(at, comma == std::string::npos ? comma : comma - at));
            at = comma == std::string::npos ? comma : comma + 2;
        }
    }
    return option_names(words);
}

// The options a manual page describes: its ".It Fl X" items ("Fl D Ns Ar x" is -D,
// ".It Fl QON , Fl QOFF" two, "\-" a dash).
std::set<std::string> man_options(const std::string& page) {
    std::vector<std::string> words;
    std::istringstream in(test_support::read_file(std::string(K8_SOURCE_DIR) + "/man/" + page));
    const std::regex flag(R"(Fl (\\?-?[\w?]+|\\-[\w-]+))");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".It Fl ", 0) != 0) continue;
        for (std::sregex_iterator it(line.begin(), line.end(), flag), end; it != end; ++it) {
            std::string name = (*it)[1];
            name = std::regex_replace(name, std::regex(R"(\\-)"), "-");
            words.push_back("-" + name);
        }
    }
    return option_names(words);
}

TEST(ProgramHelp, HelpAndVersionAnswerBeforeTheProgramsOwnOptions) {
    for (const char* program : PROGRAMS) {
        // After an option of the program's own, still ours; never read as its options
        // (sorago would report the free space, rokan "パラメータエラー", k8menu look
        // for its menu data file).
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"}, {"-S", "--help"}}) {
            auto r = run(program, args);
            EXPECT_EQ(r.code, 0) << program << " " << args.back() << ": " << r.err;
            EXPECT_EQ(r.out.rfind(std::string("usage: ") + program + " ", 0), 0u) << program << ": " << r.out;
            EXPECT_NE(r.out.find("man " + std::string(program)), std::string::npos) << program << ": " << r.out;
            EXPECT_EQ(r.err, "") << program;
        }
        auto v = run(program, {"--version"});
        EXPECT_EQ(v.code, 0) << program << ": " << v.err;
        EXPECT_TRUE(std::regex_match(v.out, std::regex(std::string(program) + R"( \d+\.\d+\.\d+\n)"))) << v.out;
    }
}

TEST(ProgramHelp, AfterTheCommandTheyBelongToTheCommand) {
    // sorago -S passes --version on to the command it runs (with -R -F0 the
    // condition always holds).
    auto r = run("sorago", {"-S", "-R", "-F0", "echo", "--version"});
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_EQ(r.out, "--version\n");
}

TEST(ProgramHelp, ManualPagesListTheOptionsOfHelp) {
    for (const char* program : PROGRAMS) {
        auto r = run(program, {"--help"});
        const std::set<std::string> help = help_options(r.out);
        const std::set<std::string> man = man_options(std::string(program) + ".1");
        ASSERT_FALSE(help.empty()) << program;
        std::string only_help, only_man;
        for (const std::string& o : help)
            if (!man.count(o)) only_help += o + " ";
        for (const std::string& o : man)
            if (!help.count(o)) only_man += o + " ";
        EXPECT_EQ(only_help, "") << program << ": in --help, not in the manual page";
        EXPECT_EQ(only_man, "") << program << ": in the manual page, not in --help";
    }
}

}  // namespace
