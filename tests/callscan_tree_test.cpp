// callscan -R on a tree whose paths are longer than the system takes at
// once: the walk goes down by directory descriptors and every file is
// found, opened and named in full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "callscan/program.h"
#include "common/output.h"

namespace {

// kLevels folders of kNameLength bytes, one in the other below a temporary
// folder, made and removed through descriptors: their paths pass PATH_MAX.
class DeepTree {
 public:
  // Each level adds a slash and 120 bytes to the path, so the deepest folder lies 40 * 121 = 4840
  // bytes below the root, past Linux's PATH_MAX of 4096.
  static constexpr int kLevels = 40;
  static constexpr std::size_t kNameLength = 120;

  DeepTree() {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/deep.XXXXXX";
    // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer. On
    // failure root_ and folders_ stay empty and made() returns false.
    if (!mkdtemp(pattern.data())) return;
    root_ = pattern;
    int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    folders_.push_back(fd);
    // Each folder is made and opened relative to its parent's descriptor, so no call gets more
    // than one 120-byte name. A failed open pushes -1 and ends the loop.
    for (int level = 1; level <= kLevels && fd >= 0; ++level) {
      mkdirat(fd, name().c_str(), 0755);
      fd = openat(fd, name().c_str(), O_RDONLY | O_DIRECTORY);
      folders_.push_back(fd);
    }
  }
  ~DeepTree() {
    // Deepest first, because a folder can be removed only when empty: its files go here, its one
    // subfolder was emptied in the round before.
    for (int level = static_cast<int>(folders_.size()) - 1; level >= 0; --level) {
      for (const std::string& file : files_[level]) unlinkat(folders_[level], file.c_str(), 0);
      if (level + 1 < static_cast<int>(folders_.size())) unlinkat(folders_[level], name().c_str(), AT_REMOVEDIR);
      close(folders_[level]);
    }
    if (!root_.empty()) rmdir(root_.c_str());
  }
  // The count alone is not enough: a failed open at the last level also leaves 41 entries, the
  // last being -1.
  bool made() const { return folders_.size() == kLevels + 1 && folders_.back() >= 0; }
  static std::string name() { return std::string(kNameLength, 'd'); }
  // The path of the folder at a level (0 is the temporary folder).
  std::string path(int level) const {
    std::string path = root_;
    for (int i = 0; i < level; ++i) path += "/" + name();
    return path;
  }
  void write(int level, const std::string& file, const std::string& bytes) {
    int fd = openat(folders_[level], file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      EXPECT_EQ(write_all(fd, bytes), true);
      close(fd);
    }
    files_[level].push_back(file);
  }
  void link(int level, const std::string& file, const std::string& target) {
    // The target is stored as text and not looked up, so a link may name itself.
    symlinkat(target.c_str(), folders_[level], file.c_str());
    files_[level].push_back(file);
  }

 private:
  static bool write_all(int fd, const std::string& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  std::string root_;
  std::vector<int> folders_;
  // Indexed by level like folders_, with one extra slot for the root at level 0; the destructor
  // deletes what is listed here.
  std::vector<std::string> files_[kLevels + 1];
};

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

// args is taken by value because argv points into its strings, which must be writable and outlive
// the call.
Outcome run_callscan(std::vector<std::string> args) {
  std::vector<char*> argv = {const_cast<char*>("callscan")};
  for (std::string& arg : args) argv.push_back(arg.data());
  std::string out, err;
  common::Console console(&out, &err, "callscan");
  int status = callscan::callscan_main(static_cast<int>(argv.size()), argv.data(), console);
  console.out().flush();
  return {out, err, status};
}

TEST(CallscanDeepTree, PathsLongerThanPathMaxAreWalkedOpenedAndNamed) {
  DeepTree tree;
  ASSERT_TRUE(tree.made());
  // Guards the test itself: with shorter paths it would pass without trying the long ones.
  ASSERT_GT(tree.path(DeepTree::kLevels).size(), std::size_t{PATH_MAX});
  tree.write(0, "top.c", "top() { }\n");
  tree.write(DeepTree::kLevels / 2, "mid.c", "mid() { a(); }\n");
  tree.write(DeepTree::kLevels, "bottom.c", "bottom() { b(); }\n");
  tree.link(DeepTree::kLevels, "self.c", "self.c");  // a link loop: it cannot be opened
  const std::string bottom = tree.path(DeepTree::kLevels) + "/bottom.c";
  const std::string self = tree.path(DeepTree::kLevels) + "/self.c";
  const std::string mid = tree.path(DeepTree::kLevels / 2) + "/mid.c";
  const std::string top = tree.path(0) + "/top.c";
  // bottom.c comes twice, once from the walk and once as an argument of its own.
  const std::string expected = "#calltools located call list 1\n*" + bottom + "\nbottom 1\n\tb 1\n*" + mid +
                               "\nmid 1\n\ta 1\n*" + top + "\ntop 1\n*" + bottom + "\nbottom 1\n\tb 1\n";
  // One and four threads must give the same text in the same order.
  for (const char* threads : {"-j1", "-j4"}) {
    Outcome run = run_callscan({threads, "-n", "-R", tree.path(0), bottom, tree.path(DeepTree::kLevels) + "/none.c"});
    EXPECT_EQ(run.out, expected) << threads;
    EXPECT_EQ(run.err, "Cannot open " + self + "\nCannot open " + tree.path(DeepTree::kLevels) + "/none.c\n")
        << threads;
    // Files that cannot be opened are reported, yet the status stays 0.
    EXPECT_EQ(run.status, 0) << threads;
  }
}

}  // namespace
