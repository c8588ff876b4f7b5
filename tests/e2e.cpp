#include "e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  return pattern;
}

void remove_tree(const std::string& dir) {
  std::string command = "chmod -R u+rwx '" + dir + "' && rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
}

// No case expects more than a few tens of MiB on an output. A program that
// prints without end is stopped at this size by SIGXFSZ, so that it fails
// its case at once instead of filling the disk.
constexpr rlim_t kFileSizeLimit = rlim_t{256} << 20;

void set_limit(int resource, rlim_t value) {
  if (value == 0) return;
  struct rlimit limit = {value, value};
  setrlimit(resource, &limit);
}

[[noreturn]] void start_child(const Case& c, const std::string& dir) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  int in = c.stdin_mode == Attach::Closed ? -1 : open("stdin.bytes", O_RDONLY);
  int out = c.stdout_mode == Attach::Captured ? open("stdout.bytes", O_WRONLY | O_CREAT | O_TRUNC, 0644)
            : c.stdout_mode == Attach::Full   ? open("/dev/full", O_WRONLY)
                                              : -1;
  int err = c.stderr_to_stdout && out >= 0 ? dup(out) : open("stderr.bytes", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(err, 2);
  if (in >= 0) dup2(in, 0); else close(0);
  if (out >= 0) dup2(out, 1); else close(1);
  for (int fd : {in, out, err}) if (fd > 2) close(fd);
  set_limit(RLIMIT_STACK, c.stack_limit);
  set_limit(RLIMIT_AS, c.address_space_limit);
  set_limit(RLIMIT_FSIZE, kFileSizeLimit);

  std::string path = program_path(c.program);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(c.program.c_str()));
  for (const std::string& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(127);
}

// The offset of the first byte where two texts differ, and a window of both.
std::string describe_difference(const std::string& what, const std::string& expected,
                                const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  auto window = [at](const std::string& s) {
    std::size_t from = at > 40 ? at - 40 : 0;
    std::string shown;
    for (char ch : s.substr(from, 80)) {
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
    if (!file.link_to.empty()) {
      if (symlink(file.link_to.c_str(), path.c_str()) != 0) ADD_FAILURE() << "symlink failed: " << path;
      continue;
    }
    write_file(path, file.bytes.get());
    chmod(path.c_str(), static_cast<mode_t>(file.mode));
  }
  write_file(dir + "/stdin.bytes", c.in.get());

  Result result;
  pid_t child = fork();
  if (child == 0) start_child(c, dir);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.out = read_file(dir + "/stdout.bytes");
  if (!c.stderr_to_stdout) result.err = read_file(dir + "/stderr.bytes");
  remove_tree(dir);
  return result;
}

std::string test_name(const Case& c) {
  std::string name = c.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

void check(const Case& c) {
  Result result = run(c);
  std::string out = c.out.get();
  std::string err = c.err.get();
  if (result.out != out) ADD_FAILURE() << describe_difference("standard output", out, result.out);
  if (result.err != err) ADD_FAILURE() << describe_difference("standard error", err, result.err);
  EXPECT_EQ(result.status, c.status) << "exit status";
}

}  // namespace e2e
