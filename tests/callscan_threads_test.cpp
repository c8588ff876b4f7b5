// callscan on several threads against callscan on one: random command lines
// mixing -i, -d, -m, missing files, directories, ignore lists and files that
// end inside a constant must give the same standard output, standard error,
// interleaving of the two and exit status whatever the thread count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "callscan/jobs.h"
#include "callscan/parallel_scan.h"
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

// The threaded writer with small bounds, the threads put in a chosen order:
// sources come through named pipes that a feeder opens only when told, so
// that their scans wait meanwhile, and the scan tells where its threads wait.
// Whatever the order, the bytes must be those of one thread.
constexpr std::size_t kFileBound = 2 << 10;
constexpr std::size_t kHeldBound = 3 << 10;

// A source of count functions, each calling two others: with -m -n -r
// about 30 bytes of output each, so 100 of them pass kFileBound.
std::string functions(std::size_t count, const std::string& prefix) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = prefix + std::to_string(i);
    text += "int " + n + "(void) {\n  g" + n + "();\n  h" + n + "(1);\n}\n";
  }
  return text;
}

// The threads that the scan told to wait, by what they waited for, and a
// wait until so many have. A wait that never comes fails the test instead
// of hanging it.
class Waits {
 public:
  void note(callscan::Wait wait) {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_[static_cast<std::size_t>(wait)].insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  void await(callscan::Wait wait, std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return threads_[static_cast<std::size_t>(wait)].size() >= count; }))
        << "the scan never waited so";
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<std::set<std::thread::id>, 2> threads_;
};

// A flag that one thread raises and another waits for.
class Signal {
 public:
  void raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  void await() { EXPECT_TRUE(await_for(std::chrono::seconds(60))) << "never raised"; }
  bool await_for(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// One step of a scene, run by the test while the scan runs.
struct Step {
  enum class Kind {
    kAwait,     // until the scan has waited count times so
    kFeed,      // the named pipe of file (an index into the scene's files) is fed its text
    kHeld,      // until a worker writing a finished file is held in the console
    kRelease,   // that worker goes on
  } kind;
  callscan::Wait wait = callscan::Wait::kTurn;
  std::size_t count = 0;
  std::size_t file = 0;
};

struct SceneFile {
  std::string name;
  std::string text;
  bool piped = false;  // a named pipe in the threaded run
  bool ignore_list = false;  // named with -i instead of as a source
};

struct Scene {
  std::string name;
  std::vector<SceneFile> files;
  std::vector<Step> steps;
};

std::vector<std::string> scene_args(const TempDir& dir, const Scene& scene) {
  std::vector<std::string> args = {"-m", "-n", "-r"};
  for (const SceneFile& file : scene.files) {
    if (file.ignore_list) args.push_back("-i");
    args.push_back(dir.path() + "/" + file.name);
  }
  return args;
}

// Runs the command line into the console, which writes into transcript;
// one thread runs the files one by one.
void run_lines(const std::vector<std::string>& args, unsigned threads, const callscan::WriterBounds& bounds,
               common::Transcript& transcript, common::Console& console) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  const callscan::CommandLine line = callscan::read_command_line(std::span<char* const>(argv));
  if (threads > 1) {
    callscan::run_parallel(line, threads, console, bounds);
  } else {
    callscan::run_one_by_one(line, console);
  }
  console.out().flush();
  if (console.read_failed()) transcript.err += "read failed\n";
}

common::Transcript run_scan(const std::vector<std::string>& args, unsigned threads,
                            const callscan::WriterBounds& bounds = {}) {
  common::Transcript transcript;
  common::Console console(&transcript, "callscan");
  run_lines(args, threads, bounds, transcript, console);
  return transcript;
}

// Runs the scene on threads: the steps in order on this thread, the scan on
// another, and a feeder for each piped file. A scene that holds a worker in
// the console needs a worker: where the system would start none (a loaded
// machine under ThreadSanitizer), the main thread writes every file, the
// hold never comes, and the rest of the scene only feeds its pipes; played
// tells whether the scene went as written.
common::Transcript play_scene(const TempDir& dir, const Scene& scene, unsigned threads, bool& played) {
  played = true;
  for (const SceneFile& file : scene.files) {
    const std::string path = dir.path() + "/" + file.name;
    if (!file.piped) continue;
    unlink(path.c_str());
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
  }
  Waits waits;
  callscan::WriterBounds bounds{kFileBound, kHeldBound, [&waits](callscan::Wait wait) { waits.note(wait); }};
  Signal held, released;
  common::Transcript transcript;
  common::Console console(&transcript, "callscan");
  const bool holds = std::any_of(scene.steps.begin(), scene.steps.end(),
                                 [](const Step& step) { return step.kind == Step::Kind::kHeld; });
  std::thread scan([&] {
    // The scan's own thread is the main one; a worker writing into the
    // console writes the finished files before its own.
    const std::thread::id main_thread = std::this_thread::get_id();
    bool once = holds;
    console.out().watch_sink([&](std::size_t) {
      if (std::this_thread::get_id() == main_thread || !std::exchange(once, false)) return;
      held.raise();
      released.await();
    });
    run_lines(scene_args(dir, scene), threads, bounds, transcript, console);
  });
  for (const Step& step : scene.steps) {
    switch (step.kind) {
      case Step::Kind::kAwait:
        if (played) waits.await(step.wait, step.count);
        break;
      case Step::Kind::kFeed: {
        const SceneFile& file = scene.files[step.file];
        int fd = open((dir.path() + "/" + file.name).c_str(), O_WRONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, file.text.data(), file.text.size()), static_cast<ssize_t>(file.text.size()));
        close(fd);
        break;
      }
      case Step::Kind::kHeld: played = held.await_for(std::chrono::seconds(20)); break;
      case Step::Kind::kRelease: released.raise(); break;
    }
  }
  scan.join();
  return transcript;
}

Step await(callscan::Wait wait, std::size_t count) { return {Step::Kind::kAwait, wait, count}; }
Step feed(std::size_t file) { return {.kind = Step::Kind::kFeed, .file = file}; }

std::vector<Scene> writer_scenes() {
  const std::string small = functions(3, "s");
  const std::string big = functions(200, "b");
  const std::string mid = functions(40, "m");  // three of them pass kHeldBound
  const std::string unterminated = functions(10, "u") + "int z(void) { \"open";  // output, then a message
  using callscan::Wait;
  // An ignore list read at the end holds the main thread until every file
  // runs on a worker, the head waiting for its feed; then the main thread
  // waits for the head.
  const auto at_the_head_once = [](std::string name, std::vector<SceneFile> files, std::size_t turns) {
    const std::size_t list = files.size();
    files.push_back({"list", "x\n", true, true});
    return Scene{std::move(name), std::move(files),
                 {await(Wait::kTurn, turns), feed(list), await(Wait::kWriter, 1), feed(0)}};
  };
  return {
      at_the_head_once("the head past the bound while the files behind it finish or wait",
                       {{"head.c", big, true}, {"m1.c", mid}, {"m2.c", mid}, {"big.c", big}, {"m3.c", mid},
                        {"after.c", small}},
                       1),
      at_the_head_once("a file past the bound waits behind a running head",
                       {{"head.c", small, true}, {"big.c", big}, {"after.c", small}}, 1),
      at_the_head_once("several files past the bound wait at once",
                       {{"head.c", unterminated, true}, {"b1.c", big}, {"b2.c", big}, {"m.c", mid}, {"b3.c", big},
                        {"after.c", small}},
                       3),
      // While the main thread reads an ignore list, the file behind the
      // head writes it.
      {"a file past the bound writes the head while the main thread reads",
       {{"head.c", unterminated, true}, {"big.c", big}, {"list", "x\n", true, true}, {"after.c", small}},
       {await(Wait::kTurn, 1), feed(0), feed(2)}},
      // The main thread reads an ignore list while a file past the bound
      // writes the one before it; the main thread then waits for that
      // file, which is written meanwhile.
      {"the head is written by the file behind it while the main thread waits for it",
       {{"head.c", unterminated}, {"big.c", big}, {"list", "x\n", true, true}, {"after.c", small}},
       {{Step::Kind::kHeld}, feed(2), await(Wait::kWriter, 1), {Step::Kind::kRelease}}},
  };
}

TEST(CallscanWriterThreads, EachOrderOfTheWaitsGivesTheBytesOfOneThread) {
  for (const Scene& scene : writer_scenes()) {
    for (unsigned threads : {8u, 3u}) {
      if (threads < 5 && scene.name.find("several") != std::string::npos) continue;
      SCOPED_TRACE(scene.name + " on " + std::to_string(threads) + " threads");
      TempDir dir;
      ASSERT_FALSE(dir.path().empty());
      for (const SceneFile& file : scene.files) std::ofstream(dir.path() + "/" + file.name) << file.text;
      const common::Transcript expected = run_scan(scene_args(dir, scene), 1);
      int played_rounds = 0;
      for (int round = 0; round < 10; ++round) {
        bool played = false;
        const common::Transcript actual = play_scene(dir, scene, threads, played);
        played_rounds += played;
        EXPECT_EQ(expected.out, actual.out);
        EXPECT_EQ(expected.err, actual.err);
        EXPECT_EQ(expected.marks, actual.marks);
      }
      if (played_rounds == 0) std::printf("note: no worker was held in \"%s\"\n", scene.name.c_str());
    }
  }
}

// Thousands of short scans with small bounds, the threads left to
// themselves: files below, near and past the bounds in every order.
TEST(CallscanWriterThreads, ThousandsOfShortScansGiveTheBytesOfOneThread) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::vector<std::size_t> sizes = {0, 1, 3, 20, 40, 60, 90, 150, 300};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    paths.push_back(dir.path() + "/f" + std::to_string(i) + ".c");
    std::ofstream(paths.back()) << functions(sizes[i], "f" + std::to_string(i) + "_");
  }
  std::mt19937 random(30);
  const callscan::WriterBounds bounds{kFileBound, kHeldBound};
  for (int scan = 0; scan < 3000; ++scan) {
    std::vector<std::string> args = {"-m", "-n", "-r"};
    for (std::size_t count = 1 + random() % 8; count > 0; --count) args.push_back(paths[random() % paths.size()]);
    const unsigned threads = 2 + random() % 7;
    const common::Transcript expected = run_scan(args, 1);
    const common::Transcript actual = run_scan(args, threads, bounds);
    ASSERT_EQ(expected.out, actual.out) << "scan " << scan << " on " << threads << " threads";
    ASSERT_EQ(expected.err, actual.err) << "scan " << scan;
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
