// Engine folders depend on each other one way: this test reads the #include lines of every
// engine source, prints the graph of folders (engine/<folder>/ including engine/<other>/) and
// fails on any cycle between folders. The platform layer's service folders count as one
// folder: it sits below everything else.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// For each folder, the folders it includes, with one example line per edge.
using FolderGraph = std::map<std::string, std::map<std::string, std::string>>;

// The engine folder named by an #include "folder/..." line, or "" for other lines.
std::string IncludedFolder(const std::string& line) {
    // Blanks are allowed before the '#' and after it, so '  #  include "c/z.h"' yields "c". A
    // commented-out include fails here, as its first character is '/'.
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    // Names in angle brackets are dropped, since folders are recognised in quoted includes only.
    if (i == std::string::npos || line[i] != '"') return "";
    const size_t slash = line.find('/', i + 1);
    const size_t end = line.find('"', i + 1);
    // A quoted name without a slash, such as "vaskel.h", names no folder. The slash > end test
    // covers a slash that comes after the closing quote, for example in a trailing comment.
    if (slash == std::string::npos || end == std::string::npos || slash > end) return "";
    return line.substr(i + 1, slash - i - 1);
}

// Adds the edges of one file to the graph, where stands for the file's name in messages. The
// folder gets its node first, even if it includes nothing, so Describe lists it too.
void AddFile(const std::string& folder, const std::string& where, std::istream& text,
             const std::set<std::string>& folders, FolderGraph* graph) {
    (*graph)[folder];
    std::string line;
    int number = 0;
    while (std::getline(text, line)) {
        ++number;
        const std::string target = IncludedFolder(line);
        // Includes of the folder itself would be loops of one, and names outside the folder set
        // are not part of the graph.
        if (target.empty() || target == folder || folders.count(target) == 0) continue;
        auto& edges = (*graph)[folder];
        // The first include found stays as the example for this edge; later ones do not replace
        // it.
        if (edges.count(target) == 0) edges[target] = where + ":" + std::to_string(number);
    }
}

// Folder names are collected before any file is read, because AddFile needs the complete set to
// tell a folder from other names. Nested folders count towards their top one, since the outer loop
// runs over direct children of engine only.
FolderGraph ReadEngine(const fs::path& engine) {
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(engine))
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    FolderGraph graph;
    for (const std::string& folder : folders) {
        for (const auto& entry : fs::recursive_directory_iterator(engine / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream text(entry.path());
            AddFile(folder, fs::relative(entry.path(), engine).string(), text, folders, &graph);
        }
    }
    return graph;
}

// Strongly connected groups of more than one folder (Tarjan's algorithm).
std::vector<std::vector<std::string>> Cycles(const FolderGraph& graph) {
    // index numbers the folders in order of first visit. low is the smallest index known to be
    // reachable within the folder's group.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    // Holds the same names as stack, for quick lookup.
    std::set<std::string> onStack;
    std::vector<std::vector<std::string>> cycles;
    int next = 0;
    // A std::function rather than a plain lambda, so that the body can call itself by name.
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        auto edges = graph.find(v);
        if (edges != graph.end()) {
            for (const auto& [w, where] : edges->second) {
                if (index.count(w) == 0) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    // A visited folder that has left the stack belongs to a finished group and is
                    // ignored. In the test below, d -> a is such an edge: a's group is complete
                    // when d is visited.
                    low[v] = std::min(low[v], index[w]);
                }
            }
        }
        // Only the first visited folder of a group keeps low equal to index. With a = 0, b = 1 and
        // c = 2, the edge c -> a lowers c to 0, then b, so the group is taken off the stack at a.
        if (low[v] != index[v]) return;
        std::vector<std::string> group;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            group.push_back(w);
        } while (w != v);
        // A group of one is a folder outside any cycle. Sorting makes the result independent of
        // the visiting order.
        if (group.size() > 1) {
            std::sort(group.begin(), group.end());
            cycles.push_back(group);
        }
    };
    // One start may not reach every folder, so each one still without an index starts its own
    // visit.
    for (const auto& [v, edges] : graph)
        if (index.count(v) == 0) visit(v);
    return cycles;
}

std::string Describe(const FolderGraph& graph) {
    std::ostringstream text;
    for (const auto& [folder, edges] : graph) {
        text << folder << " ->";
        for (const auto& [target, where] : edges) text << " " << target;
        text << "\n";
    }
    return text.str();
}

// Lists the edges that stay inside the group, each with its example line. at() needs every member
// to be a node, which holds for groups from Cycles on the same graph.
std::string DescribeCycle(const FolderGraph& graph, const std::vector<std::string>& group) {
    std::ostringstream text;
    text << "cycle among {";
    for (const std::string& f : group) text << " " << f;
    text << " }:\n";
    for (const std::string& f : group)
        for (const auto& [target, where] : graph.at(f))
            if (std::find(group.begin(), group.end(), target) != group.end())
                text << "  " << f << " -> " << target << "  (" << where << ")\n";
    return text.str();
}

TEST(FolderGraph, FindsCyclesAndOnlyThose) {
    const std::set<std::string> folders = {"a", "b", "c", "d"};
    FolderGraph graph;
    // Just the first line makes an edge: the second uses angle brackets and the third names its
    // own folder.
    std::istringstream a("#include \"b/x.h\"\n#include <c/y.h>\n#include \"a/own.h\"\n");
    std::istringstream b("  #  include \"c/z.h\"\n#include \"zzz/unknown.h\"\n");
    std::istringstream c("#include \"a/w.h\"\n// #include \"d/q.h\"\n#include \"vaskel.h\"\n");
    std::istringstream d("#include \"a/w.h\"\n");
    AddFile("a", "a/a.cpp", a, folders, &graph);
    AddFile("b", "b/b.cpp", b, folders, &graph);
    AddFile("c", "c/c.cpp", c, folders, &graph);
    AddFile("d", "d/d.cpp", d, folders, &graph);
    EXPECT_EQ(Describe(graph), "a -> b\nb -> c\nc -> a\nd -> a\n");
    const auto cycles = Cycles(graph);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_NE(DescribeCycle(graph, cycles[0]).find("c -> a  (c/c.cpp:1)"), std::string::npos);

    // Without c -> a the loop is open, so the remaining edges must give no cycle.
    graph["c"].erase("a");
    EXPECT_TRUE(Cycles(graph).empty());
}

TEST(FolderGraph, EngineFoldersDependOneWay) {
    const FolderGraph graph = ReadEngine(fs::path(VASKEL_SOURCE_DIR) / "engine");
    // Guards against a wrong source path or an almost empty tree, where finding no cycle would
    // prove nothing.
    ASSERT_GT(graph.size(), 5u);
    std::cout << "engine folder graph:\n" << Describe(graph);
    std::string problems;
    for (const auto& group : Cycles(graph)) problems += DescribeCycle(graph, group);
    EXPECT_TRUE(problems.empty()) << problems;
}

}  // namespace
