// Buffered standard output and unbuffered messages, shared by all programs.
//
// Standard output goes through a large buffer. A failed write is never
// reported as success: the first failure throws Fatal with
// "PROGRAM: write error: REASON\n", and from then on nothing more is written.
// Every message flushes standard output first, so that output and messages
// keep the order in which they happened.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

// Ends a run at once: the message goes to standard error, the status is the
// program's exit status. The text is held in place, so throwing needs no
// storage even when the heap is exhausted.
struct Fatal {
  Fatal(int exit_status, std::initializer_list<std::string_view> pieces);
  int status;
  std::size_t length = 0;
  char text[1024];
};

class Output {
 public:
  // Writes to a descriptor; program names the program in a write error.
  Output(int fd, const char* program);
  // Collects everything in memory (tests, fuzzers).
  explicit Output(std::string* sink);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void write(const char* bytes, std::size_t n) {
    if (n <= capacity_ - used_ && n != 0) {
      std::memcpy(buffer_.get() + used_, bytes, n);
      used_ += n;
    } else if (n != 0) {
      write_slow(bytes, n);
    }
  }
  void write(std::string_view s) { write(s.data(), s.size()); }
  void put(char c) {
    if (used_ == capacity_) make_room();
    buffer_[used_++] = c;
  }
  void flush();

 private:
  void write_slow(const char* bytes, std::size_t n);
  void make_room();
  void write_through(const char* bytes, std::size_t n);

  int fd_ = -1;
  const char* program_ = "";
  std::string* sink_ = nullptr;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;  // the buffer is taken at the first write
  std::size_t used_ = 0;
};

// Both streams of a run held in memory in the order they happened, so that
// they can be played into a real console later with the same bytes: each
// message is noted by how much of out and err stood before its end.
struct Transcript {
  std::string out;
  std::string err;
  std::vector<std::pair<std::size_t, std::size_t>> marks;  // (out size, err size) after each message

  void clear() {
    out.clear();
    err.clear();
    marks.clear();
  }
  void swap(Transcript& other) {
    out.swap(other.out);
    err.swap(other.err);
    marks.swap(other.marks);
  }
};

// Standard output and standard error of one run.
class Console {
 public:
  // The real streams: descriptors 1 and 2.
  explicit Console(const char* program);
  // Both streams in memory.
  Console(std::string* out, std::string* err);
  // Both streams into a transcript; out() must be flushed before the
  // transcript is read.
  explicit Console(Transcript* transcript);

  Output& out() { return out_; }
  // Flushes standard output, then writes the pieces as one message.
  void message(std::initializer_list<std::string_view> pieces);
  void message(const Fatal& fatal);
  // Writes what a transcript holds, messages at their places among the
  // output.
  void play(const Transcript& transcript);

 private:
  void write_error(const char* text, std::size_t n);
  void mark_message();

  Output out_;
  std::string* err_sink_ = nullptr;
  Transcript* transcript_ = nullptr;
};

// Writes a fatal message and gives its status. If standard output fails
// while it is flushed before the message, that failure is told instead.
int report_fatal(Console& console, const Fatal& fatal);

// Runs a program's body and turns Fatal and exhausted storage into their
// message and exit status. Buffered output is flushed at the end.
template <typename Body>
int run_guarded(Console& console, const Fatal& out_of_memory, Body&& body) {
  try {
    int status = body();
    console.out().flush();
    return status;
  } catch (const Fatal& fatal) {
    return report_fatal(console, fatal);
  } catch (const std::bad_alloc&) {
    return report_fatal(console, out_of_memory);
  }
}

}  // namespace common
