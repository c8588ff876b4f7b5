/*
 * Checks how include lines are turned into files and how visibility spreads from one file to the
 * next. Each resolving test fills a Tree with paths and include lines, then builds IncludeClosures
 * from both tables and queries it. Resolution is checked by line index and visibility by file id,
 * so both the order of include calls and the shared name table matter.
 */
#include "common/include_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using function_graph::FileId;
using function_graph::IncludeClosures;
using function_graph::IncludeLines;

// A ".." cancels the step before it, so "a/b/../../c.h" becomes "c.h", but leading ones stay
// because nothing precedes them.
TEST(IncludeLinks, NormalPaths) {
  struct Case {
    const char* path;
    const char* normal;
  } const kCases[] = {
      {"a/b.h", "a/b.h"},       {"./a//b.h", "a/b.h"},  {"a/../b.h", "b.h"},  {"a/b/../../c.h", "c.h"},
      {"../x/y.h", "../x/y.h"}, {"/usr/a.h", "/usr/a.h"}, {"a/./b/", "a/b"},  {"../../a.h", "../../a.h"},
  };
  for (const Case& c : kCases) EXPECT_EQ(function_graph::normal_path(c.path), c.normal) << c.path;
}

// A tree of files, its include lines, and what each line resolves to.
struct Tree {
  common::NameTable files;
  IncludeLines lines;
  FileId file(const char* path) { return files.intern(path); }
  // Interns the including file too, so a test need not list it first. Lines are numbered from 0 in
  // call order.
  void include(const char* from, const char* written) { lines.add(file(from), written); }
};

std::vector<std::string> targets(const Tree& tree, const IncludeClosures& closures, std::size_t line) {
  std::vector<std::string> paths;
  for (FileId id : closures.targets_of(line)) paths.emplace_back(tree.files.text(id));
  return paths;
}

TEST(IncludeLinks, PathsResolveRelativeFirstThenByTheirTrail) {
  Tree tree;
  for (const char* path : {"src/log.h", "inc/log.h", "src/sub/err.h", "lib/err.h", "x/b/err.h", "y/b/err.h",
                           "./top/conf.h", "src/deep/a.c"})
    tree.file(path);
  tree.include("src/a.c", "\"log.h\"");            // 0: its own folder, though inc/log.h also ends so
  tree.include("src/deep/a.c", "<log.h>");         // 1: by its trail, the nearest of two
  tree.include("src/deep/a.c", "\"../log.h\"");    // 2: relative, up a folder
  tree.include("z/c.c", "\"b/err.h\"");            // 3: two trails tie: both
  // src/sub/err.h wins because it shares the folder src with the includer, while the other two
  // share none.
  tree.include("src/deep/a.c", "\"err.h\"");       // 4: the nearest of three
  tree.include("q/c.c", "\"conf.h\"");             // 5: a file named with "./"
  tree.include("q/c.c", "<stdio.h>");              // 6: outside the tree
  tree.include("q/c.c", "\"og.h\"");               // 7: a trail that is no whole step
  const IncludeClosures closures(tree.files, tree.lines);
  const std::vector<std::vector<std::string>> kWanted = {
      {"src/log.h"}, {"src/log.h"}, {"src/log.h"}, {"x/b/err.h", "y/b/err.h"}, {"src/sub/err.h"}, {"./top/conf.h"},
      {},            {}};
  for (std::size_t i = 0; i < kWanted.size(); ++i) {
    std::vector<std::string> got = targets(tree, closures, i);
    // A tie yields several targets; sorting keeps the check independent of their order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, kWanted[i]) << "include line " << i;
  }
}

TEST(IncludeLinks, ClosuresFollowNestedIncludesAndCycles) {
  Tree tree;
  tree.file("c.h");  // scanned, with no include lines of its own
  tree.include("m.c", "\"a.h\"");
  tree.include("a.h", "\"b.h\"");
  tree.include("b.h", "\"a.h\"");  // a cycle
  tree.include("b.h", "\"c.h\"");
  tree.include("other.c", "\"c.h\"");
  const FileId alone = tree.file("alone.c");
  const FileId d = tree.file("d.h");
  IncludeClosures closures(tree.files, tree.lines);
  // These names are already interned, so the calls only fetch ids that existed when the closures
  // were built.
  const FileId m = tree.file("m.c"), a = tree.file("a.h"), b = tree.file("b.h"), c = tree.file("c.h");
  const FileId other = tree.file("other.c");
  EXPECT_TRUE(closures.known(m));
  EXPECT_FALSE(closures.known(alone));
  // Being included is not enough: c.h has no include lines itself.
  EXPECT_FALSE(closures.known(c));
  // m.c sees itself, and reaches c.h through a.h and b.h.
  for (FileId seen : {m, a, b, c}) EXPECT_TRUE(closures.sees(m, seen)) << tree.files.text(seen);
  EXPECT_FALSE(closures.sees(m, d));
  EXPECT_FALSE(closures.sees(m, other));
  EXPECT_TRUE(closures.sees(other, c));
  EXPECT_FALSE(closures.sees(other, a));
  EXPECT_TRUE(closures.sees(b, a));
}

// The table does hold a file; the lack of include lines alone makes both answers false.
TEST(IncludeLinks, NoIncludeLinesKnowNoFile) {
  Tree tree;
  tree.file("a.c");
  const IncludeClosures closures(tree.files, tree.lines);
  EXPECT_FALSE(closures.any());
  EXPECT_FALSE(closures.known(0));
}

}  // namespace
