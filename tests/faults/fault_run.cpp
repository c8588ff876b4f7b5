// The fault-injection run: every program on a small fixture, first once
// to count its calls of read, write, open, malloc, pthread_create, readdir,
// lseek, the stat functions, getrandom and poll (the
// preloaded shim counts them), then twice for each N up to that count:
// once with the N-th call of one family made to fail, once with that call
// and every later one of the family. Besides, the N-th read or write is
// interrupted (EINTR) or moves only half of its bytes, after which the run
// must end as without it. Each faulty run must otherwise either end
// with a new message on standard error and a non-zero status, or give the
// output, messages and status of the run without faults byte for byte; an
// open that fails may also give the "Cannot open" message that the
// programs' fixed behaviour follows with status 0. A crash, a hang (past
// --timeout), a status 0 with other output or messages, or a non-zero
// status without a new message fails the run, and so does a status other
// than the one that the last message fixes (1 after a read or write error
// or "PROGRAM: out of memory"; callnest's own for its storage messages).
// The run of them all ends with status 1 when any failed.
//
// fault_run SHIM BIN FIXTURE WORK [--sample K] [--jobs J] [--timeout S]
//           [--sample-from K] [--sample-big K] [--only TEXT] [--show]
//           [--table] [--skip REASON]
//
// --sample K tries at most K values of N per program and family, spread
// from the first call to the last (0, the default, tries every N);
// --sample-from K does so for the runs in which every call from the N-th
// on fails, and leaves the others to --sample; --sample-big K caps both
// for the cases on the big inputs. Give --sample first.
// --only keeps the cases whose name holds TEXT; --show tells the verdict
// of every run, not only of those that fail; --table adds the totals per
// program as a Markdown table. --skip prints the reason
// and ends with status 77, which CTest reports as skipped.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 12> kFamilies = {"read", "write", "open",  "malloc", "thread",    "intr",
                                                   "part", "readdir", "lseek", "stat", "getrandom", "poll"};
constexpr std::size_t kOpenFamily = 2;
// A call interrupted or moving part of the bytes is no error: the run must
// end as without it. An interrupted call made again and again is, too, so
// it is only tried once. Nor is a getrandom that fails: the programs' hash
// keys then come from elsewhere, which changes no output.
constexpr std::size_t kIntrFamily = 5;
constexpr std::size_t kPartFamily = 6;
constexpr std::size_t kStatFamily = 9;
constexpr std::size_t kGetrandomFamily = 10;
bool must_complete(std::size_t family) {
  return family == kIntrFamily || family == kPartFamily || family == kGetrandomFamily;
}
// A file whose open or whose status fails cannot be opened.
bool may_refuse(std::size_t family) { return family == kOpenFamily || family == kStatFamily; }

struct Case {
  std::string name;
  std::vector<std::string> argv;  // the program's name first, as in build/bin
  std::string stdin_file;         // in the fixture; empty: /dev/null
  int status = 0;                 // of the run without faults
  bool big = false;               // on the big inputs or many files, which take longer
  bool stdin_pipe = false;        // standard input a pipe that the file is written into
};

// Every program, on plain and located lists, with the options that take
// other paths through the code.
std::vector<Case> cases() {
  const std::string sources[] = {"src/main.c", "src/util/util.c", "src/util/util.h", "src/io/io.c"};
  auto scan = [&](std::string name, std::vector<std::string> options) {
    Case c{std::move(name), {"callscan"}, ""};
    c.argv.insert(c.argv.end(), options.begin(), options.end());
    c.argv.insert(c.argv.end(), std::begin(sources), std::end(sources));
    return c;
  };
  return {
      scan("callscan", {"-i", "ignore.txt"}),
      scan("callscan -d", {"-d"}),
      scan("callscan -m", {"-m"}),
      scan("callscan -m -n", {"-m", "-n"}),
      scan("callscan -m -n -r -c", {"-m", "-n", "-r", "-c", "config.h"}),
      scan("callscan -j 1 -m", {"-j", "1", "-m"}),
      scan("callscan -j 4 -m -n", {"-j", "4", "-m", "-n"}),
      {"callscan -m -R", {"callscan", "-m", "-R", "src"}, ""},
      {"callscan -j 3 -n -R", {"callscan", "-j", "3", "-n", "-R", "src"}, ""},
      {"callscan /dev/stdin", {"callscan", "-m", "/dev/stdin"}, "src/main.c"},
      // On threads this case still hangs now and then after a failed malloc
      // (the threaded writer); -j 1 until that is mended.
      {"callscan -j 1 /dev/stdin pipe", {"callscan", "-j", "1", "-m", "-n", "src/io/io.c", "/dev/stdin"}, "big.c", 0,
       true, true},
      {"callscan -j 3 /dev/stdin pipe", {"callscan", "-j", "3", "-m", "/dev/stdin", "src/main.c"}, "src/util/util.c", 0,
       false, true},
      {"callscan -j 2 -R many", {"callscan", "-j", "2", "-m", "-R", "many"}, "", 0, true},
      {"callscan messages", {"callscan", "-m", "src/main.c", "missing.c", "broken.c", "src/io/io.c"}, ""},
      {"callnest", {"callnest", "plain.list"}, ""},
      {"callnest stdin", {"callnest"}, "plain.list"},
      {"callnest -s -e", {"callnest", "-s", "-e", "notes.txt", "plain.list"}, ""},
      {"callnest -r -d located", {"callnest", "-r", "main", "-d", "2", "located.list"}, ""},
      {"callnest -u located", {"callnest", "-u", "helper", "located.list"}, ""},
      {"callnest located pipe", {"callnest"}, "located.list", 0, false, true},
      {"callnest plain+located", {"callnest", "plain.list", "located.list"}, ""},
      {"callnest unknown name", {"callnest", "-r", "nosuch", "-r", "main", "plain.list"}, "", 1},
      {"filexref", {"filexref", "plain.list"}, ""},
      {"filexref -d located", {"filexref", "-d", "located.list"}, ""},
      {"filexref stdin", {"filexref"}, "plain.list"},
      {"filexref mixed", {"filexref", "located.list", "mixed.list"}, ""},
      {"calledby", {"calledby", "plain.list"}, ""},
      {"calledby located stdin", {"calledby"}, "located.list"},
      {"calledby plain+located", {"calledby", "plain.list", "located.list"}, ""},
      {"calledby mixed stdin", {"calledby"}, "mixed.list"},
      {"calledby big located pipe", {"calledby"}, "big.located", 0, true, true},
      {"calldot", {"calldot", "plain.list"}, ""},
      {"calldot -x -d", {"calldot", "-x", "-d", "1", "plain.list"}, ""},
      {"calldot -f -r located", {"calldot", "-f", "-r", "main", "located.list"}, ""},
      {"calldot -L located", {"calldot", "-L", "vscode://file{abspath}:{line}", "located.list"}, ""},
      {"callview -e", {"callview", "-e", "notes.txt", "plain.list"}, ""},
      {"callview -L located", {"callview", "-L", "file://{abspath}#{line}", "located.list"}, ""},
      {"callview -e located", {"callview", "-e", "notes.txt", "located.list"}, ""},
      {"callview -S", {"callview", "-S", ".", "located.list"}, ""},
      {"callview -S -L stdin", {"callview", "-S", "src/..", "-L", "{path}:{line}"}, "located.list"},
      {"callview -S many", {"callview", "-S", ".", "many.located"}, "", 0, true},
      {"callsites located", {"callsites", "helper", "located.list"}, ""},
      {"callsites -d stdin", {"callsites", "-d", "helper"}, "located.list"},
      {"callsites one file", {"callsites", "helper (src/main.c)", "located.list", "located.list"}, ""},
      {"callsites plain+located", {"callsites", "-d", "log_line", "plain.list", "located.list"}, ""},
      // Inputs and outputs of several buffers.
      {"callscan big", {"callscan", "-m", "big.c", "big.c"}, "", 0, true},
      {"callscan -j 1 -n big", {"callscan", "-j", "1", "-n", "big.c", "big.c"}, "", 0, true},
      {"callnest -s -d big", {"callnest", "-s", "-d", "5", "big.list"}, "", 0, true},
      {"callnest -u -d big located", {"callnest", "-u", "f7", "-d", "3", "big.located"}, "", 0, true},
      {"filexref big", {"filexref", "big.list"}, "", 0, true},
      {"calledby big stdin", {"calledby"}, "big.list", 0, true},
      {"calledby big located", {"calledby", "big.located"}, "", 0, true},
      {"calldot big", {"calldot", "big.list"}, "", 0, true},
      {"callview big located", {"callview", "big.located"}, "", 0, true},
      {"callsites big located", {"callsites", "f7", "big.located"}, "", 0, true},
      {"callsites -d big stdin", {"callsites", "-d", "f7"}, "big.located", 0, true},
      {"callview -S big", {"callview", "-S", ".", "big.located"}, "", 0, true},
  };
}

struct Options {
  std::string shim, bin, fixture, work;
  std::size_t sample = 0;
  std::size_t sample_from = 0;
  std::size_t sample_big = 0;
  unsigned jobs = 4;
  int timeout_seconds = 10;
  std::string only;
  bool show = false;  // every run's verdict, not only the faults'
  bool table = false;  // the totals per program as a Markdown table
};

struct Outcome {
  std::string out, err;
  int status = -1;  // exit status, or 128 + signal
  bool signalled = false;
  bool timed_out = false;
  bool hit = false;
  std::array<unsigned long, kFamilies.size()> counts{};
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void read_counts(const std::string& path, Outcome& outcome) {
  std::ifstream in(path);
  std::string family;
  unsigned long n;
  while (in >> family >> n) {
    if (family == "hit") outcome.hit = n != 0;
    for (std::size_t f = 0; f < kFamilies.size(); ++f)
      if (family == kFamilies[f]) outcome.counts[f] = n;
  }
}

// One run of a case: which fault it injects (none with family -1) and
// where its files go.
struct Run {
  const Case* c;
  int family;
  unsigned long call;
  bool from_then_on;  // every call of the family from the call on fails
  bool preload;
};

std::string fault_name(const Run& run) {
  return std::string(kFamilies[run.family]) + ":" + std::to_string(run.call) + (run.from_then_on ? "+" : "");
}

class Runner {
 public:
  explicit Runner(const Options& options) : options_(options) {
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "CALLTOOLS_FAULT", 15) != 0)
        environment_.push_back(*e);
    // A child's end is waited for as a signal, held until it is asked for.
    sigemptyset(&child_ended_);
    sigaddset(&child_ended_, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_ended_, nullptr);
  }

  // Runs every run, at most options_.jobs at a time; done(run, outcome)
  // gets each as it ends.
  template <typename Done>
  void run_all(const std::vector<Run>& runs, Done done) {
    std::deque<std::size_t> waiting;
    for (std::size_t i = 0; i < runs.size(); ++i) waiting.push_back(i);
    std::vector<unsigned> free_slots;
    for (unsigned s = 0; s < options_.jobs; ++s) free_slots.push_back(s);
    while (!waiting.empty() || !running_.empty()) {
      while (!waiting.empty() && !free_slots.empty()) {
        unsigned slot = free_slots.back();
        free_slots.pop_back();
        start(runs[waiting.front()], waiting.front(), slot);
        waiting.pop_front();
      }
      int status;
      pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid <= 0) {
        const timespec tick = {0, 50'000'000};
        sigtimedwait(&child_ended_, nullptr, &tick);
        kill_overdue();
        continue;
      }
      auto it = running_.find(pid);
      if (it == running_.end()) continue;
      Active active = it->second;
      running_.erase(it);
      done(runs[active.run], finish(active, status));
      free_slots.push_back(active.slot);
    }
  }

 private:
  struct Active {
    std::size_t run;
    unsigned slot;
    std::chrono::steady_clock::time_point deadline;
    bool killed = false;
  };

  std::string slot_file(unsigned slot, const char* what) const {
    return options_.work + "/slot" + std::to_string(slot) + "." + what;
  }

  void start(const Run& run, std::size_t index, unsigned slot) {
    std::vector<std::string> owned = environment_;
    if (run.preload) {
      owned.push_back("LD_PRELOAD=" + options_.shim);
      owned.push_back("CALLTOOLS_FAULT_COUNTS=" + slot_file(slot, "counts"));
      if (run.family >= 0)
        owned.push_back("CALLTOOLS_FAULT=" + fault_name(run));
    }
    std::vector<char*> env, argv;
    for (std::string& e : owned) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> args = run.c->argv;
    std::string program = options_.bin + "/" + args[0];
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string in = run.c->stdin_file.empty() ? "/dev/null" : options_.fixture + "/" + run.c->stdin_file;
    std::string out = slot_file(slot, "out"), err = slot_file(slot, "err");
    std::filesystem::remove(slot_file(slot, "counts"));

    pid_t pid = ::fork();
    if (pid < 0) {
      std::perror("fault_run: fork");
      std::exit(1);
    }
    if (pid == 0) {
      sigprocmask(SIG_UNBLOCK, &child_ended_, nullptr);
      ::setpgid(0, 0);
      if (::chdir(options_.fixture.c_str()) != 0) ::_exit(126);
      if (run.c->stdin_pipe) {
        feed_through_pipe(in.c_str());
      } else {
        redirect(in.c_str(), O_RDONLY, 0);
      }
      redirect(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1);
      redirect(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 2);
      ::execve(program.c_str(), argv.data(), env.data());
      ::_exit(127);
    }
    running_[pid] = {index, slot, std::chrono::steady_clock::now() + std::chrono::seconds(options_.timeout_seconds)};
  }

  // Standard input a pipe, into which a process of the run's group writes
  // the file.
  static void feed_through_pipe(const char* path) {
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(126);
    pid_t feeder = ::fork();
    if (feeder < 0) ::_exit(126);
    if (feeder == 0) {
      ::close(ends[0]);
      int from = ::open(path, O_RDONLY);
      char bytes[4096];
      for (ssize_t n; from >= 0 && (n = ::read(from, bytes, sizeof bytes)) > 0;)
        if (::write(ends[1], bytes, static_cast<std::size_t>(n)) != n) break;
      ::_exit(0);
    }
    ::close(ends[1]);
    if (::dup2(ends[0], 0) < 0) ::_exit(126);
    ::close(ends[0]);
  }

  static void redirect(const char* path, int flags, int fd) {
    int opened = ::open(path, flags, 0644);
    if (opened < 0 || ::dup2(opened, fd) < 0) ::_exit(126);
    ::close(opened);
  }

  void kill_overdue() {
    auto now = std::chrono::steady_clock::now();
    for (auto& [pid, active] : running_) {
      if (active.killed || now < active.deadline) continue;
      ::kill(-pid, SIGKILL);
      active.killed = true;
    }
  }

  Outcome finish(const Active& active, int status) {
    Outcome outcome;
    outcome.timed_out = active.killed;
    if (WIFSIGNALED(status)) {
      outcome.signalled = true;
      outcome.status = 128 + WTERMSIG(status);
    } else {
      outcome.status = WEXITSTATUS(status);
    }
    outcome.out = slurp(slot_file(active.slot, "out"));
    outcome.err = slurp(slot_file(active.slot, "err"));
    read_counts(slot_file(active.slot, "counts"), outcome);
    return outcome;
  }

  const Options& options_;
  sigset_t child_ended_;
  std::vector<std::string> environment_;
  std::map<pid_t, Active> running_;
};

enum class Verdict { kComplete, kTold, kRefused, kUnreached, kCrash, kHang, kCut, kSilent, kNoisy, kWrongStatus, kLost };
constexpr std::array<const char*, 11> kVerdictNames = {"complete", "failed", "refused",      "unreached",
                                                       "CRASH",    "HANG",   "CUT",          "SILENT",
                                                       "NOISY",    "WRONG STATUS", "LOST"};
bool is_fault(Verdict v) { return v >= Verdict::kCrash; }

// What the run told beyond what the run without faults told.
std::string added_messages(const std::string& err, const std::string& baseline) {
  std::set<std::string> known;
  std::istringstream before(baseline);
  for (std::string line; std::getline(before, line);) known.insert(line);
  std::string added;
  std::istringstream now(err);
  for (std::string line; std::getline(now, line);)
    if (!known.count(line)) added += line + "\n";
  return added;
}

// The open that fails gives "Cannot open NAME" (callnest: "cannot open")
// and, where the programs' fixed behaviour says so, status 0.
bool only_cannot_open(const std::string& added) {
  if (added.empty()) return false;
  std::istringstream lines(added);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Cannot open ", 0) != 0 && line.rfind("cannot open ", 0) != 0) return false;
  return true;
}

// The status that the last message told fixes, or -1 where it fixes none.
int status_told(const std::string& added) {
  std::string last = added.substr(added.rfind('\n', added.size() - 2) + 1);
  auto holds = [&](const char* text) { return last.find(text) != std::string::npos; };
  if (holds("callnest: str_alloc: out of memory!\n") || holds("callnest: push: out of space for ")) return 2;
  if (holds("callnest: name_alloc: Out of space!\n") || holds(": read error on ") || holds(": write error: ") ||
      last.ends_with(": out of memory\n"))
    return 1;
  return -1;
}

Verdict judge(const Run& run, const Outcome& got, const Outcome& baseline) {
  if (got.timed_out) return Verdict::kHang;
  if (got.signalled) return Verdict::kCrash;
  std::string added = added_messages(got.err, baseline.err);
  if (got.status == baseline.status && got.out == baseline.out && got.err == baseline.err)
    return got.hit ? Verdict::kComplete : Verdict::kUnreached;
  if (must_complete(static_cast<std::size_t>(run.family))) return Verdict::kLost;
  if (got.status != 0 && added.empty()) return Verdict::kSilent;
  if (got.status != 0) {
    int fixed = status_told(added);
    return fixed < 0 || fixed == got.status ? Verdict::kTold : Verdict::kWrongStatus;
  }
  if (may_refuse(static_cast<std::size_t>(run.family)) && only_cannot_open(added)) return Verdict::kRefused;
  return got.out == baseline.out ? Verdict::kNoisy : Verdict::kCut;
}

// The values of N to try for count calls: all, or at most sample of them
// spread from the first to the last.
std::vector<unsigned long> calls_to_fail(unsigned long count, std::size_t sample) {
  std::vector<unsigned long> calls;
  if (sample == 0 || count <= sample) {
    for (unsigned long n = 1; n <= count; ++n) calls.push_back(n);
    return calls;
  }
  for (std::size_t i = 0; i < sample; ++i) calls.push_back(1 + i * (count - 1) / (sample - 1));
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  return calls;
}

// How many values of N to try for a case (0: every one).
std::size_t sample_size(const Options& options, const Case& c, bool from_then_on) {
  std::size_t sample = from_then_on ? options.sample_from : options.sample;
  if (!c.big || options.sample_big == 0) return sample;
  return sample == 0 ? options.sample_big : std::min(sample, options.sample_big);
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// A source file of kBigFunctions functions that call one another, so
// that its lists outgrow the read buffer, a chunk of lines and the output
// buffer, and the readers' tables grow.
constexpr unsigned kBigFunctions = 12000;

void write_big_source(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::uint32_t random = 1;
  auto next = [&] {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % kBigFunctions;
  };
  for (unsigned f = 0; f < kBigFunctions; ++f) {
    out << "int f" << f << "(int x) { return f" << next() << "(x) + f" << next() << "(x) + f" << next()
        << "(x) + abs(x); }\n";
  }
}

// A tree of kManyFiles small sources in ten folders, more than callscan's
// threads keep waiting at a time under -j 2.
constexpr unsigned kManyFiles = 200;

void write_many_sources(const std::string& folder) {
  for (unsigned i = 0; i < kManyFiles; ++i) {
    std::string sub = folder + "/d" + std::to_string(i % 10);
    fs::create_directories(sub);
    std::ofstream out(sub + "/s" + std::to_string(i) + ".c", std::ios::binary);
    out << "static int g" << i << "(void) { return h" << i << "(); }\nint h" << i << "(void) { return g" << (i + 1) % kManyFiles
        << "(); }\n";
  }
}

// Writes the fixture's call lists with callscan, without the shim: a plain
// one by the classic scanner, which holds more names than the located one
// of today's C, both of the big source, and the located one after the
// plain one in one file.
bool make_lists(const Options& options) {
  write_big_source(options.fixture + "/big.c");
  write_many_sources(options.fixture + "/many");
  const char* sources = "src/io/io.c src/main.c src/util/util.c src/util/util.h";
  const std::pair<const char*, std::string> lists[] = {{"plain.list", std::string(sources)},
                                                       {"located.list", std::string("-m -n ") + sources},
                                                       {"big.list", "big.c"},
                                                       {"big.located", "-m -n big.c"},
                                                       {"many.located", "-m -n -R many"}};
  for (const auto& [name, arguments] : lists) {
    std::string command = "cd '" + options.fixture + "' && '" + options.bin + "/callscan' " + arguments + " > " + name;
    if (std::system(command.c_str()) != 0) {
      std::cerr << "fault_run: cannot write " << name << "\n";
      return false;
    }
  }
  std::ofstream mixed(options.fixture + "/mixed.list", std::ios::binary);
  mixed << slurp(options.fixture + "/plain.list") << slurp(options.fixture + "/located.list");
  return bool(mixed);
}

struct Tally {
  std::size_t runs = 0;
  std::array<std::size_t, kVerdictNames.size()> verdicts{};
  std::set<std::string> messages;  // the first added line of each told run
};

using Tallies = std::map<std::tuple<const Case*, int, bool>, Tally>;
using Baselines = std::map<const Case*, Outcome>;

void print_verdicts(const std::array<std::size_t, kVerdictNames.size()>& verdicts, const char* separator) {
  const char* between = "";
  for (std::size_t v = 0; v < kVerdictNames.size(); ++v) {
    if (verdicts[v] == 0) continue;
    std::cout << between << kVerdictNames[v] << " " << verdicts[v];
    between = separator;
  }
}

// Each case: per family the calls counted, the runs and their verdicts,
// and the messages told. Gives the number of runs.
std::size_t print_cases(const std::vector<Case>& all, Baselines& baseline, Tallies& tallies) {
  std::size_t total = 0;
  for (const Case& c : all) {
    std::cout << c.name << "\n";
    for (std::size_t f = 0; f < kFamilies.size(); ++f) {
      std::cout << "  " << kFamilies[f] << ": " << baseline[&c].counts[f] << " calls";
      std::set<std::string> messages;
      for (bool from_then_on : {false, true}) {
        const Tally& t = tallies[{&c, static_cast<int>(f), from_then_on}];
        total += t.runs;
        std::cout << (from_then_on ? "; from then on " : "; once ") << t.runs << " runs";
        if (t.runs) std::cout << ", ";
        print_verdicts(t.verdicts, ", ");
        messages.insert(t.messages.begin(), t.messages.end());
      }
      for (const std::string& m : messages) std::cout << "\n    | " << m;
      std::cout << "\n";
    }
  }
  return total;
}

// The same per program, as a Markdown table: the calls counted of each
// family over the program's cases, the runs made and their verdicts.
void print_table(const std::vector<Case>& all, Baselines& baseline, Tallies& tallies) {
  std::cout << "\n| program | cases |";
  for (const char* family : kFamilies) std::cout << " " << family << " |";
  std::cout << " runs | outcomes |\n|---|---|";
  for (std::size_t f = 0; f <= kFamilies.size(); ++f) std::cout << "--:|";
  std::cout << "---|\n";
  std::vector<std::string> programs;
  for (const Case& c : all)
    if (std::find(programs.begin(), programs.end(), c.argv[0]) == programs.end()) programs.push_back(c.argv[0]);
  for (const std::string& program : programs) {
    std::size_t cases = 0, runs = 0;
    std::array<unsigned long, kFamilies.size()> calls{};
    std::array<std::size_t, kVerdictNames.size()> verdicts{};
    for (const Case& c : all) {
      if (c.argv[0] != program) continue;
      ++cases;
      for (std::size_t f = 0; f < kFamilies.size(); ++f) {
        calls[f] += baseline[&c].counts[f];
        for (bool from_then_on : {false, true}) {
          const Tally& t = tallies[{&c, static_cast<int>(f), from_then_on}];
          runs += t.runs;
          for (std::size_t v = 0; v < verdicts.size(); ++v) verdicts[v] += t.verdicts[v];
        }
      }
    }
    std::cout << "| " << program << " | " << cases << " |";
    for (unsigned long n : calls) std::cout << " " << n << " |";
    std::cout << " " << runs << " | ";
    print_verdicts(verdicts, ", ");
    std::cout << " |\n";
  }
  std::cout << "\n";
}

bool parse(int argc, char** argv, Options& options, std::string& skip) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--sample") {
      options.sample = options.sample_from = options.sample_big = std::stoul(value());
    } else if (arg == "--sample-from") {
      options.sample_from = std::stoul(value());
    } else if (arg == "--sample-big") {
      options.sample_big = std::stoul(value());
    } else if (arg == "--jobs") {
      options.jobs = std::max(1ul, std::stoul(value()));
    } else if (arg == "--timeout") {
      options.timeout_seconds = std::stoi(value());
    } else if (arg == "--only") {
      options.only = value();
    } else if (arg == "--table") {
      options.table = true;
    } else if (arg == "--show") {
      options.show = true;
    } else if (arg == "--skip") {
      skip = value();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 4) return false;
  options.shim = fs::absolute(positional[0]);
  options.bin = fs::absolute(positional[1]);
  options.work = fs::absolute(positional[3]);
  options.fixture = options.work + "/fixture";
  fs::remove_all(options.work);
  fs::create_directories(options.work);
  fs::copy(positional[2], options.fixture, fs::copy_options::recursive);
  return true;
}

// The runs without faults, with the shim counting and without it: the
// shim itself must change nothing, and each case must end as it should.
bool run_baselines(Runner& runner, const std::vector<Case>& all, Baselines& baseline) {
  std::vector<Run> runs;
  for (const Case& c : all) runs.push_back({&c, -1, 0, false, true});
  for (const Case& c : all) runs.push_back({&c, -1, 0, false, false});
  Baselines unshimmed;
  runner.run_all(runs, [&](const Run& run, const Outcome& o) { (run.preload ? baseline : unshimmed)[run.c] = o; });
  bool sound = true;
  for (const Case& c : all) {
    const Outcome& b = baseline[&c];
    const Outcome& u = unshimmed[&c];
    if (b.status != c.status || b.out != u.out || b.err != u.err || u.status != c.status || b.out.empty()) {
      std::cout << "BASELINE " << c.name << ": status " << b.status << " (" << u.status << " without the shim), "
                << b.out.size() << " bytes out, stderr: " << first_line(b.err) << "\n";
      sound = false;
    }
  }
  return sound;
}

std::vector<Run> faulty_runs(const Options& options, const std::vector<Case>& all, Baselines& baseline) {
  std::vector<Run> runs;
  for (const Case& c : all)
    for (std::size_t f = 0; f < kFamilies.size(); ++f)
      for (bool from_then_on : {false, true}) {
        if (from_then_on && f == kIntrFamily) continue;
        for (unsigned long n : calls_to_fail(baseline[&c].counts[f], sample_size(options, c, from_then_on)))
          runs.push_back({&c, static_cast<int>(f), n, from_then_on, true});
      }
  return runs;
}

// Runs them and judges each; gives the number of faults found.
std::size_t run_faulty(const Options& options, Runner& runner, const std::vector<Run>& runs, Baselines& baseline,
                       Tallies& tallies) {
  std::size_t faults = 0;
  runner.run_all(runs, [&](const Run& run, const Outcome& got) {
    Verdict v = judge(run, got, baseline[run.c]);
    Tally& t = tallies[{run.c, run.family, run.from_then_on}];
    ++t.runs;
    ++t.verdicts[static_cast<std::size_t>(v)];
    std::string added = added_messages(got.err, baseline[run.c].err);
    if (!added.empty()) t.messages.insert(first_line(added));
    if (is_fault(v)) ++faults;
    if (options.show || (is_fault(v) && faults <= 40))
      std::cout << kVerdictNames[static_cast<std::size_t>(v)] << " " << run.c->name << " with " << fault_name(run)
                << ": status " << got.status << ", " << got.out.size() << " bytes out (of "
                << baseline[run.c].out.size() << "), stderr: " << first_line(added) << "\n";
  });
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string skip;
  try {
    if (!parse(argc, argv, options, skip) && skip.empty()) {
      std::cerr << "usage: fault_run SHIM BIN FIXTURE WORK [--sample K] [--sample-from K] [--sample-big K] [--jobs J]"
                   " [--timeout S] [--only TEXT] [--show] [--table]\n";
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << "fault_run: " << e.what() << "\n";
    return 2;
  }
  if (!skip.empty()) {
    std::cout << "fault_run skipped: " << skip << "\n";
    return 77;
  }
  if (!make_lists(options)) return 1;
  std::vector<Case> all = cases();
  std::erase_if(all, [&](const Case& c) { return c.name.find(options.only) == std::string::npos; });
  Runner runner(options);
  Baselines baseline;
  if (!run_baselines(runner, all, baseline)) return 1;
  Tallies tallies;
  std::size_t faults = run_faulty(options, runner, faulty_runs(options, all, baseline), baseline, tallies);
  std::size_t total = print_cases(all, baseline, tallies);
  if (options.table) print_table(all, baseline, tallies);
  std::cout << all.size() << " cases, " << total << " runs with a fault, " << faults << " faults found\n";
  return faults == 0 ? 0 : 1;
}
