// callscan on several threads against callscan on one: random command lines
// mixing -i, -d, -m, missing files, directories, ignore lists and files that
// end inside a constant must give the same standard output, standard error,
// interleaving of the two and exit status whatever the thread count.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "callscan/program.h"
#include "common/output.h"
#include "e2e.h"

namespace {

// C-like text with every kind of piece the readers treat apart: names and
// calls, braces, constants, comments, macro lines with continuations,
// carriage returns, keywords and now and then a byte 0x1A.
std::string random_source(std::mt19937& random, std::size_t pieces) {
  static const std::vector<std::string> kPieces = {
      "f", "g", "h2", "_k", "main", "printf", "if", "sizeof", "while", "n0", "n1", "(", ")", "(", "{", "}",
      "{", "}", ";", " ", "\n", "\t", "\"str(x)\"", "\"open", "'c'", "'(", "/* c(1) */", "/* open",
      "// line f(x)\n", "#define M(a) a(\\\n b)\n", "#include <x.h>\n", "\r\n", "a->b(", "x.y(", "0x1f",
      "struct s { int (*p)(void); };", "static int q(void);", "int r(int a) { return s(a); }", "\x1a"};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) {
    std::size_t pick = random() % kPieces.size();
    if (kPieces[pick] == "\x1a" && random() % 8 != 0) continue;
    text += kPieces[pick];
  }
  return text;
}

// The text cut at random places into count files, so that files end inside
// constants, comments and macro lines.
std::vector<std::string> split(std::mt19937& random, const std::string& text, std::size_t count) {
  std::vector<std::size_t> cuts = {0, text.size()};
  for (std::size_t i = 1; i < count; ++i) cuts.push_back(text.empty() ? 0 : random() % text.size());
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::string> parts;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) parts.push_back(text.substr(cuts[i], cuts[i + 1] - cuts[i]));
  return parts;
}

std::string random_ignore_list(std::mt19937& random) {
  static const std::vector<std::string> kNames = {"f", "g", "printf", "main", "n1", "", "s"};
  std::string list;
  std::size_t count = random() % 5 == 0 ? 600 : random() % 6;
  for (std::size_t i = 0; i < count; ++i) list += kNames[random() % kNames.size()] + "\n";
  return list;
}

// A random command line over a set of files: sources, ignore lists, a
// directory, names that do not exist, the options and bad -j counts.
e2e::Case random_case(std::mt19937& random, int number) {
  e2e::Case c;
  c.name = "random command line " + std::to_string(number);
  c.program = "callscan";
  std::vector<std::string> parts = split(random, random_source(random, 40 + random() % 400), 1 + random() % 12);
  for (std::size_t i = 0; i < parts.size(); ++i) c.files.push_back({"s" + std::to_string(i) + ".c", parts[i]});
  for (int i = 0; i < 3; ++i) c.files.push_back({"ign" + std::to_string(i), random_ignore_list(random)});
  c.files.push_back({"dir", "", 0755, true});
  std::size_t count = 1 + random() % 30;
  for (std::size_t i = 0; i < count; ++i) {
    switch (random() % 12) {
      case 0: c.args.push_back("-d"); break;
      case 1: c.args.push_back("-m"); break;
      case 2: c.args.push_back("-i"); c.args.push_back("ign" + std::to_string(random() % 4)); break;
      case 3: c.args.push_back(random() % 2 ? "missing.c" : "dir"); break;
      case 4: c.args.push_back(random() % 2 ? "-jx" : "-q"); break;
      default: c.args.push_back("s" + std::to_string(random() % parts.size()) + ".c"); break;
    }
  }
  if (random() % 8 == 0) c.args.push_back("-i");  // a missing file name at the end
  return c;
}

// The case with a good thread count put in where it stands alone (not as
// the argument of -i or of a bare -j).
e2e::Case with_threads(e2e::Case c, std::size_t at, unsigned threads) {
  while (at > 0 && at <= c.args.size() && c.args[at - 1].rfind("-i", 0) == 0) --at;
  c.args.insert(c.args.begin() + static_cast<std::ptrdiff_t>(std::min(at, c.args.size())),
                "-j" + std::to_string(threads));
  return c;
}

void expect_same(const e2e::Result& one, const e2e::Result& many, const std::string& what) {
  EXPECT_EQ(one.out, many.out) << what << ": standard output";
  EXPECT_EQ(one.err, many.err) << what << ": standard error";
  EXPECT_EQ(one.status, many.status) << what << ": exit status";
}

TEST(CallscanThreadsRandom, ManyThreadsGiveTheBytesOfOne) {
  std::mt19937 random(20240615);
  for (int number = 0; number < 40; ++number) {
    e2e::Case c = random_case(random, number);
    std::size_t at = random() % (c.args.size() + 1);
    unsigned threads = 2 + random() % 20;
    for (bool merged : {false, true}) {
      c.stderr_to_stdout = merged;
      std::string what = c.name + " on " + std::to_string(threads) + " threads" + (merged ? ", 2>&1" : "");
      for (const std::string& arg : c.args) what += " '" + arg + "'";
      expect_same(e2e::run(with_threads(c, at, 1)), e2e::run(with_threads(c, at, threads)), what);
    }
  }
}

// The same property inside the process, where many more draws are cheap and
// the thread sanitizer sees the threads: the thread count and the places
// where one text is cut into files are drawn, and the transcript of both
// streams must be that of one thread.
class TempDir {
 public:
  TempDir() {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/threads.XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

common::Transcript run_in_process(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>("callscan")};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  common::Transcript transcript;
  common::Console console(&transcript);
  int status = callscan::callscan_main(static_cast<int>(argv.size()), argv.data(), console);
  console.out().flush();
  transcript.err += "status " + std::to_string(status) + "\n";
  return transcript;
}

TEST(CallscanThreadsProperty, ThreadCountAndFileSplitDoNotShowInTheBytes) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::mt19937 random(615);
  for (int draw = 0; draw < 150; ++draw) {
    std::vector<std::string> parts = split(random, random_source(random, 20 + random() % 3000), 1 + random() % 60);
    std::vector<std::string> args;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::string path = dir.path() + "/p" + std::to_string(i) + ".c";
      std::ofstream(path, std::ios::binary) << parts[i];
      if (random() % 10 == 0) args.push_back(random() % 2 ? "-d" : "-m");
      if (random() % 15 == 0) args.push_back(dir.path() + "/none");
      if (random() % 20 == 0) {
        std::string list = dir.path() + "/ign" + std::to_string(i);
        std::ofstream(list, std::ios::binary) << random_ignore_list(random);
        args.push_back("-i");
        args.push_back(list);
      }
      args.push_back(path);
    }
    unsigned threads = 2 + random() % 40;
    std::vector<std::string> one = args, many = args;
    one.insert(one.begin(), "-j1");
    many.insert(many.begin(), "-j" + std::to_string(threads));
    common::Transcript expected = run_in_process(one);
    common::Transcript actual = run_in_process(many);
    std::string what = "draw " + std::to_string(draw) + ": " + std::to_string(parts.size()) + " files on " +
                       std::to_string(threads) + " threads";
    EXPECT_EQ(expected.out, actual.out) << what;
    EXPECT_EQ(expected.err, actual.err) << what;
    EXPECT_EQ(expected.marks, actual.marks) << what;
  }
}

}  // namespace

// Files whose lists pass what a thread holds back write straight through
// once their turn comes, and may write the files before them while the
// main thread waits for the first of those: small and large files mixed,
// on several threads, must end, with the bytes of one thread.
TEST(CallscanThreadsLargeFiles, FilesWritingThroughAmongSmallOnesEnd) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string large = "int big(void) {\n";
  for (int i = 0; i < 60000; ++i) large += "  step();\n";
  large += "}\n";
  std::vector<std::string> args = {"-m", "-n"};
  for (int i = 0; i < 30; ++i) {
    const std::string path = dir.path() + "/f" + std::to_string(i) + ".c";
    std::ofstream(path) << (i % 3 == 1 ? large : "int small(void) { return helper(); }\n");
    args.push_back(path);
  }
  std::vector<std::string> one = args;
  one.insert(one.begin(), "-j1");
  const common::Transcript expected = run_in_process(one);
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> many = args;
    many.insert(many.begin(), "-j" + std::to_string(2 + round % 4));
    const common::Transcript got = run_in_process(many);
    EXPECT_EQ(got.out, expected.out) << "round " << round;
    EXPECT_EQ(got.err, expected.err) << "round " << round;
  }
}
