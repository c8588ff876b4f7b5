#include "e2e.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string make_temp_dir() {
  std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  pattern += "/e2e.XXXXXX";
  // mkdtemp replaces the X's in the string's own storage, so pattern holds the real path
  // afterwards.
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  return pattern;
}

void remove_tree(const std::string& dir) {
  // Permissions are restored first because rm cannot empty a folder it may not write to or search.
  std::string command = "chmod -R u+rwx '" + dir + "' && rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
}

// No case expects more than a few tens of MiB on an output. A program that
// prints without end is stopped at this size by SIGXFSZ, so that it fails
// its case at once instead of filling the disk.
constexpr rlim_t kFileSizeLimit = rlim_t{256} << 20;

void set_limit(int resource, rlim_t value) {
  if (value == 0) return;
  // Soft and hard limits are set together, so an unprivileged program cannot raise its limit
  // again.
  struct rlimit limit = {value, value};
  setrlimit(resource, &limit);
}

// File names are relative, so the child must already be in the run's folder. A result of -1 makes
// start_child close descriptor 0.
int open_stdin(Attach mode) {
  switch (mode) {
    case Attach::Closed: return -1;
    case Attach::Directory: return open(".", O_RDONLY | O_DIRECTORY);
    case Attach::WriteOnly: return open("stdin.bytes", O_WRONLY);
    default: return open("stdin.bytes", O_RDONLY);
  }
}

// Bursts: the child's standard input is the reading end of this pipe.
// Terminal: its standard output and error are this pseudo-terminal.
[[noreturn]] void start_child(const Case& c, const std::string& dir, int burst_pipe, int terminal) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  int in = c.stdin_mode == Attach::Bursts ? burst_pipe : open_stdin(c.stdin_mode);
  int out = c.stdout_mode == Attach::Captured ? open("stdout.bytes", O_WRONLY | O_CREAT | O_TRUNC, 0644)
            : c.stdout_mode == Attach::Full   ? open("/dev/full", O_WRONLY)
            : c.stdout_mode == Attach::Terminal ? terminal
                                              : -1;
  int err = (c.stderr_to_stdout || c.stdout_mode == Attach::Terminal) && out >= 0
                ? dup(out)
                : open("stderr.bytes", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(err, 2);
  if (in >= 0) dup2(in, 0); else close(0);
  if (out >= 0) dup2(out, 1); else close(1);
  for (int fd : {in, out, err}) if (fd > 2) close(fd);
  set_limit(RLIMIT_STACK, c.stack_limit);
  set_limit(RLIMIT_AS, c.address_space_limit);
  set_limit(RLIMIT_FSIZE, kFileSizeLimit);
  if (c.time_limit != 0) alarm(c.time_limit);  // the alarm stays set across execv

  std::string path = program_path(c.program);
  std::vector<char*> argv;
  // The program sees its bare name as argv[0], although it is started by its full path.
  argv.push_back(const_cast<char*>(c.program.c_str()));
  for (const std::string& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(127);
}

// Writes the bytes in bursts of 4000 with a pause of a millisecond after
// each, so that the reader keeps finding the pipe empty.
void feed_in_bursts(int fd, const std::string& bytes) {
  constexpr std::size_t kBurst = 4000;
  auto old_action = std::signal(SIGPIPE, SIG_IGN);  // a program that stops early must not end the test
  for (std::size_t at = 0; at < bytes.size();) {
    // A write may take fewer bytes than offered, so the position moves by what was really written.
    ssize_t n = write(fd, bytes.data() + at, std::min(kBurst, bytes.size() - at));
    if (n <= 0) break;  // the program has gone
    at += static_cast<std::size_t>(n);
    usleep(1000);
  }
  std::signal(SIGPIPE, old_action);
}

// A pseudo-terminal in raw mode, so that its bytes pass unchanged (no
// carriage return put before each line feed).
bool open_terminal(int& controller, int& terminal) {
  if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) return false;
  struct termios mode {};
  tcgetattr(terminal, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);
  return true;
}

// Everything written to the terminal until the last descriptor of it in the
// program is closed: then the read fails with EIO, after the bytes still held.
std::string read_terminal(int controller) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(controller, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// The offset of the first byte where two texts differ, and a window of both.
std::string describe_difference(const std::string& what, const std::string& expected,
                                const std::string& actual) {
  // Where one text is the start of the other, the shorter length is the offset: "abc" and "abcd"
  // differ at byte 3.
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  auto window = [at](const std::string& s) {
    // For a difference at byte 100 the window covers bytes 60 to 139. Its start never lies beyond
    // the end of either text, so substr cannot throw.
    std::size_t from = at > 40 ? at - 40 : 0;
    std::string shown;
    for (char ch : s.substr(from, 80)) {
      // As an unsigned value, byte 0xFF passes the test for 0x7F and above and is shown as \xff.
      unsigned char u = static_cast<unsigned char>(ch);
      if (ch == '\n') shown += "\\n";
      else if (ch == '\t') shown += "\\t";
      else if (u < 0x20 || u >= 0x7f) { char hex[8]; std::snprintf(hex, sizeof hex, "\\x%02x", u); shown += hex; }
      else shown += ch;
    }
    return shown;
  };
  std::ostringstream text;
  text << what << " differs at byte " << at << " (expected " << expected.size() << " bytes, got "
       << actual.size() << ")\n  expected: ..." << window(expected) << "\n  actual:   ..." << window(actual);
  return text.str();
}

}  // namespace

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string program_path(const std::string& program) { return std::string(PROGRAM_DIR) + "/" + program; }

Result run(const Case& c) {
  std::string dir = make_temp_dir();
  for (const File& file : c.files) {
    std::string path = dir + "/" + file.name;
    if (file.directory) {
      mkdir(path.c_str(), 0755);
      continue;
    }
    if (file.fifo) {
      if (mkfifo(path.c_str(), 0644) != 0) ADD_FAILURE() << "mkfifo failed: " << path;
      continue;
    }
    if (!file.link_to.empty()) {
      if (symlink(file.link_to.c_str(), path.c_str()) != 0) ADD_FAILURE() << "symlink failed: " << path;
      continue;
    }
    write_file(path, file.bytes.get());
    chmod(path.c_str(), static_cast<mode_t>(file.mode));
  }
  std::string in = c.in.get();
  write_file(dir + "/stdin.bytes", in);

  int pipe_ends[2] = {-1, -1};
  if (c.stdin_mode == Attach::Bursts) {
    if (pipe(pipe_ends) != 0) ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    fcntl(pipe_ends[0], F_SETFL, fcntl(pipe_ends[0], F_GETFL) | O_NONBLOCK);
  }
  int controller = -1, terminal = -1;
  if (c.stdout_mode == Attach::Terminal && !open_terminal(controller, terminal))
    ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
  Result result;
  pid_t child = fork();
  if (child == 0) {
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    if (controller >= 0) close(controller);
    start_child(c, dir, pipe_ends[0], terminal);
  }
  if (terminal >= 0) close(terminal);
  if (c.stdin_mode == Attach::Bursts) {
    close(pipe_ends[0]);
    feed_in_bursts(pipe_ends[1], in);
    close(pipe_ends[1]);
  }
  if (controller >= 0) {
    result.out = read_terminal(controller);
    close(controller);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  if (c.stdout_mode != Attach::Terminal) result.out = read_file(dir + "/stdout.bytes");
  if (!c.stderr_to_stdout && c.stdout_mode != Attach::Terminal) result.err = read_file(dir + "/stderr.bytes");
  remove_tree(dir);
  return result;
}

std::string case_name(std::string_view description, std::string_view suite, std::string_view test) {
  std::string name;
  // Set by other bytes and spent on the next letter or digit, so runs give one underscore and the
  // ends none: "-m: two  files" becomes "m_two_files".
  bool gap = false;
  for (char ch : description) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += ch;
  }
  // The two ones are the dot and the slash. A suite of 8 letters with the test "Runs" takes 14,
  // leaving 58 of the 72 for the name.
  const std::size_t prefix = suite.size() + 1 + test.size() + 1;
  const std::size_t room = kLongestTestName > prefix ? kLongestTestName - prefix : 0;
  if (name.size() <= room) return name;
  std::uint32_t hash = 2166136261u;  // FNV-1a
  // The hash covers the raw description, so cut names can differ even when only punctuation or the
  // lost tail does.
  for (char ch : description) hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06x", static_cast<unsigned>(hash & 0xffffff));
  constexpr std::size_t kTail = 7;  // "_" and the digits
  // With room for 58, 51 bytes are kept ahead of the seven added below. Underscores left at the
  // cut are dropped, so that two never meet.
  name.resize(room > kTail ? room - kTail : 0);
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name + "_" + digits;
}

std::string test_name(const Case& c, std::string_view suite, std::string_view test) {
  return case_name(c.name, suite, test);
}

void check(const Case& c) {
  Result result = run(c);
  std::string out = c.out.get();
  std::string err = c.err.get();
  // None of these checks stops the test, so one run reports differences in output, errors and
  // status together.
  if (result.out != out) ADD_FAILURE() << describe_difference("standard output", out, result.out);
  if (result.err != err) ADD_FAILURE() << describe_difference("standard error", err, result.err);
  EXPECT_EQ(result.status, c.status) << "exit status";
}

}  // namespace e2e
