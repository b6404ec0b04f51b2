// The programs reach the host only through src/platform (and the front ends); this
// keeps the same shell runnable in a terminal, headless under test, or elsewhere. And
// the folders of src/ call one way, down the layers of README.md's Layout table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(Boundary, SubsystemsUseNoHostCallsOfTheirOwn) {
    const std::regex forbidden(
        R"(#include\s*<(filesystem|termios\.h|unistd\.h|dirent\.h|sys/stat\.h|fcntl\.h|iostream)>)"
        R"(|\b(getenv|fopen|popen|system|printf|fprintf|puts|fputs|opendir|stat|isatty)\s*\()"
        R"(|std::(cout|cerr))");
    std::string offenders;
    for (const char* dir : {"screen", "graphics", "ui", "shell", "colour", "filesel", "finder", "freespace", "caller"}) {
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

namespace {

// The layering as the README's Layout section writes it: one table row a layer, highest
// first, the row's folders in backquotes; "(entry points only)" marks the front ends.
struct Layering {
    std::map<std::string, int> row;  // folder -> its row, 0 the highest
    std::set<std::string> entry_points_only;
};

Layering read_layering(const std::string& readme) {
    Layering layering;
    std::istringstream in(readme);
    std::string line;
    bool in_layout = false;
    int rows = 0;
    const std::regex folder("`([a-z_]+)`");
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) in_layout = line == "## Layout";
        if (!in_layout || line.rfind("| `", 0) != 0) continue;
        std::string first = line.substr(1, line.find('|', 1) - 1);
        for (std::sregex_iterator it(first.begin(), first.end(), folder), end; it != end; ++it) {
            layering.row[(*it)[1]] = rows;
            if (first.find("(entry points only)") != std::string::npos) layering.entry_points_only.insert((*it)[1]);
        }
        ++rows;
    }
    return layering;
}

// One #include of a header of another folder.
struct FolderInclude {
    std::string from;  // the including folder
    std::string to;    // the included header's folder
    std::string where; // file:line
    bool entry_point;  // the including file is a program's *_main.cpp
};

// What breaks the layering: a folder the table does not name, an include of a folder
// on the same row or above, or of the front ends from anything but an entry point.
std::string layering_faults(const Layering& layering, const std::vector<std::string>& folders,
                            const std::vector<FolderInclude>& includes) {
    std::string faults;
    for (const std::string& f : folders)
        if (!layering.row.count(f)) faults += "src/" + f + " is in no layer of README.md's Layout table\n";
    for (const FolderInclude& i : includes) {
        auto from = layering.row.find(i.from), to = layering.row.find(i.to);
        if (from == layering.row.end() || to == layering.row.end()) {
            faults += i.where + ": " + i.from + " includes " + i.to + ", not both in the layering\n";
        } else if (layering.entry_points_only.count(i.to)) {
            if (!i.entry_point) faults += i.where + ": only a program's entry point includes " + i.to + "\n";
        } else if (to->second <= from->second) {
            faults += i.where + ": " + i.from + " includes " + i.to + ", which is not below it\n";
        }
    }
    return faults;
}

// A cycle of the folder graph as "a -> b -> a", empty when there is none.
std::string folder_cycle(const std::vector<FolderInclude>& includes) {
    std::map<std::string, std::set<std::string>> edges;
    for (const FolderInclude& i : includes) edges[i.from].insert(i.to);
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string cycle;
    std::function<bool(const std::string&)> visit = [&](const std::string& f) {
        state[f] = 1;
        path.push_back(f);
        for (const std::string& next : edges[f]) {
            if (state[next] == 1) {
                auto at = std::find(path.begin(), path.end(), next);
                for (; at != path.end(); ++at) cycle += *at + " -> ";
                cycle += next;
                return true;
            }
            if (state[next] == 0 && visit(next)) return true;
        }
        path.pop_back();
        state[f] = 2;
        return false;
    };
    for (const auto& [f, to] : edges)
        if (state[f] == 0 && visit(f)) break;
    return cycle;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Every #include "folder/header.h" of src/ against the layering of the README.
TEST(Boundary, FoldersIncludeOnlyTheLayersBelowThemAndFormNoCycle) {
    const Layering layering = read_layering(read_text(fs::path(K8_SOURCE_DIR) / "README.md"));
    ASSERT_GE(layering.row.size(), 8u) << "no layering table in README.md's Layout section";
    std::vector<std::string> folders;
    std::vector<FolderInclude> includes;
    const std::regex include_line(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    for (const auto& dir : fs::directory_iterator(fs::path(K8_SOURCE_DIR) / "src")) {
        if (!dir.is_directory()) continue;
        const std::string folder = dir.path().filename().string();
        folders.push_back(folder);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            std::ifstream in(entry.path());
            std::string line;
            std::smatch m;
            const std::string name = entry.path().filename().string();
            const bool entry_point = name.size() > 9 && name.compare(name.size() - 9, 9, "_main.cpp") == 0;
            for (int n = 1; std::getline(in, line); ++n) {
                if (std::regex_search(line, m, include_line) && m[1] != folder)
                    includes.push_back({folder, m[1], "src/" + folder + "/" + name + ":" + std::to_string(n), entry_point});
            }
        }
    }
    EXPECT_EQ(layering_faults(layering, folders, includes), "");
    EXPECT_EQ(folder_cycle(includes), "");
}

// The checks themselves, on small graphs: what they must report and what they must let be.
TEST(Boundary, LayeringChecksFindUpwardIncludesAndCycles) {
    const Layering layering = read_layering(
        "## Layout\n| folders | what |\n|---|---|\n| `top` | a |\n| `mid` `peer` | b |\n"
        "| `front` (entry points only) | c |\n| `low` | d |\n## Next\n| `other` | e |\n");
    EXPECT_EQ(layering.row.size(), 5u);
    EXPECT_EQ(layering.row.at("peer"), 1);
    struct Case {
        FolderInclude include;
        bool fault;
    };
    const Case cases[] = {
        {{"top", "mid", "t", false}, false},   {{"mid", "low", "t", false}, false},
        {{"low", "mid", "t", false}, true},    {{"mid", "peer", "t", false}, true},
        {{"top", "front", "t", false}, true},  {{"top", "front", "t", true}, false},
        {{"top", "other", "t", false}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layering_faults(layering, {}, {c.include}).empty(), !c.fault) << c.include.from << " -> " << c.include.to;
    EXPECT_NE(layering_faults(layering, {"unlisted"}, {}), "");
    EXPECT_EQ(folder_cycle({{"a", "b", "", false}, {"b", "c", "", false}, {"c", "a", "", false}}), "a -> b -> c -> a");
    EXPECT_EQ(folder_cycle({{"a", "b", "", false}, {"a", "c", "", false}, {"b", "c", "", false}}), "");
}
