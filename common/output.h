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
#include <functional>
#include <new>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

// After a read or write that failed: true when it failed only because the
// descriptor is in non-blocking mode and not ready, once it is ready for
// poll's events (or has hung up or failed, which the next try tells).
// False otherwise, errno unchanged, or when even waiting fails. On a
// descriptor that blocks, EAGAIN tells that a timeout ran out: an error.
bool waited_until_ready(int fd, short events);

// Ends a run at once: the message goes to standard error, the status is the
// program's exit status. The text is held in place, so throwing needs no
// storage even when the heap is exhausted.
struct Fatal {
  Fatal(int exit_status, std::initializer_list<std::string_view> pieces);
  int status;
  std::size_t length = 0;
  char text[1024];
};

// Bytes made safe to show on a terminal, where a file name with escape
// sequences in it could retitle the window, clear lines or write the
// clipboard. Each control byte is written as \ooo, three octal digits (as
// ls -b writes them): the C0 controls but tab and line feed, DEL, and the C1
// controls U+0080 to U+009F, as UTF-8 or as a byte that no UTF-8 sequence
// holds; every other byte stays as it is. A UTF-8 sequence may be split
// between two calls of write.
class TerminalText {
 public:
  // Calls put(const char* bytes, std::size_t n) with what to show, in
  // pieces; takes no storage.
  template <typename Put>
  void write(std::string_view bytes, Put&& put);
  // Ends the text: a sequence left incomplete goes out byte by byte.
  template <typename Put>
  void finish(Put&& put);

 private:
  // The bytes of shown_ are given to put when it is full.
  template <typename Put>
  void show(std::string_view bytes, Put& put);
  template <typename Put>
  void show_lone(unsigned char byte, Put& put);
  template <typename Put>
  void show_escaped(unsigned char byte, Put& put);
  template <typename Put>
  void show_pending(Put& put);

  unsigned char pending_[4] = {};  // an incomplete UTF-8 sequence
  std::size_t pending_length_ = 0;
  std::size_t still_needed_ = 0;  // its continuation bytes to come
  char shown_[512];
  std::size_t shown_length_ = 0;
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
    if (used_ == capacity_) make_room(1);
    buffer_[used_++] = c;
  }
  // Room for n bytes straight in the buffer, which grows if it is smaller:
  // the caller puts its bytes there and then tells with commit how many it
  // put. Any other write or a flush in between ends the room.
  char* room(std::size_t n) {
    if (capacity_ - used_ < n) make_room(n);
    return buffer_.get() + used_;
  }
  void commit(std::size_t n) { used_ += n; }
  // Writes what the buffer holds; on a terminal, also a UTF-8 sequence
  // left incomplete.
  void flush();
  // In memory: called with the sink's size each time the buffer is
  // flushed into it, so that the owner can empty it as it grows.
  void watch_sink(std::function<void(std::size_t)> grew) { sink_grew_ = std::move(grew); }

 private:
  void write_slow(const char* bytes, std::size_t n);
  // Flushes the buffer and takes it, of at least n bytes, if it is not there yet or smaller.
  void make_room(std::size_t n);
  void write_through(const char* bytes, std::size_t n);
  // Writes to the descriptor; a failure ends the run (Fatal).
  void write_to_fd(const char* bytes, std::size_t n);
  void flush_buffer();

  int fd_ = -1;
  bool terminal_ = false;  // the descriptor is a terminal: control bytes are made visible
  TerminalText terminal_text_;
  const char* program_ = "";
  std::string* sink_ = nullptr;
  std::function<void(std::size_t)> sink_grew_;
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
  bool read_failed = false;  // a read error or another failure was told: the run ends with status 1

  void clear() {
    out.clear();
    err.clear();
    marks.clear();
    read_failed = false;
  }
  void swap(Transcript& other) {
    out.swap(other.out);
    err.swap(other.err);
    marks.swap(other.marks);
    std::swap(read_failed, other.read_failed);
  }
};

// Standard output and standard error of one run.
class Console {
 public:
  // The real streams: descriptors 1 and 2.
  explicit Console(const char* program);
  // Both streams in memory; program names the program in a read error.
  Console(std::string* out, std::string* err, const char* program = "");
  // Both streams into a transcript; out() must be flushed before the
  // transcript is read.
  explicit Console(Transcript* transcript, const char* program = "");

  Output& out() { return out_; }
  // Flushes standard output, then writes the pieces as one message.
  void message(std::initializer_list<std::string_view> pieces);
  void message(const Fatal& fatal);
  // Writes what a transcript holds, messages at their places among the
  // output.
  void play(const Transcript& transcript);
  // Tells "PROGRAM: read error on NAME: REASON" and remembers that the run
  // must end with status 1.
  void read_error(std::string_view name, int error);
  // Remembers that the run must end with status 1, after a message that
  // told why.
  void mark_failed();
  bool read_failed() const { return read_failed_; }

 private:
  void write_error(const char* text, std::size_t n);
  void mark_message();

  Output out_;
  bool err_terminal_ = false;  // standard error is a terminal: control bytes are made visible
  std::string* err_sink_ = nullptr;
  Transcript* transcript_ = nullptr;
  const char* program_;
  bool read_failed_ = false;
};

// Writes a fatal message and gives its status. If standard output fails
// while it is flushed before the message, that failure is told instead.
int report_fatal(Console& console, const Fatal& fatal);

// Runs a program's body and turns Fatal and exhausted storage into their
// message and exit status. Buffered output is flushed at the end. A run
// that met a read error ends with status 1 at least.
template <typename Body>
int run_guarded(Console& console, const Fatal& out_of_memory, Body&& body) {
  try {
    int status = body();
    console.out().flush();
    return status == 0 && console.read_failed() ? 1 : status;
  } catch (const Fatal& fatal) {
    return report_fatal(console, fatal);
  } catch (const std::bad_alloc&) {
    return report_fatal(console, out_of_memory);
  }
}

template <typename Put>
void TerminalText::write(std::string_view bytes, Put&& put) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (still_needed_ != 0) {
      // The second byte of some leads has a narrower range.
      const unsigned char lead = pending_[0];
      const bool second = pending_length_ == 1;
      const unsigned char low = second && lead == 0xE0 ? 0xA0 : second && lead == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = second && lead == 0xED ? 0x9F : second && lead == 0xF4 ? 0x8F : 0xBF;
      if (byte >= low && byte <= high) {
        pending_[pending_length_++] = byte;
        if (--still_needed_ == 0) show_pending(put);
        continue;
      }
      finish(put);  // not a sequence: its bytes go out one by one, and this byte starts afresh
    }
    if (byte >= 0xC2 && byte <= 0xF4) {
      pending_[0] = byte;
      pending_length_ = 1;
      still_needed_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    } else {
      show_lone(byte, put);
    }
  }
  if (shown_length_ != 0) put(shown_, std::exchange(shown_length_, 0));
}

template <typename Put>
void TerminalText::finish(Put&& put) {
  for (std::size_t i = 0; i < pending_length_; ++i) show_lone(pending_[i], put);
  pending_length_ = still_needed_ = 0;
  if (shown_length_ != 0) put(shown_, std::exchange(shown_length_, 0));
}

template <typename Put>
void TerminalText::show(std::string_view bytes, Put& put) {
  if (sizeof shown_ - shown_length_ < bytes.size()) put(shown_, std::exchange(shown_length_, 0));
  std::memcpy(shown_ + shown_length_, bytes.data(), bytes.size());
  shown_length_ += bytes.size();
}

// A byte outside a UTF-8 sequence: a control as \ooo, others as they are.
template <typename Put>
void TerminalText::show_lone(unsigned char byte, Put& put) {
  const bool control = byte < 0x20 ? byte != '\t' && byte != '\n' : byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
  const char c = static_cast<char>(byte);
  if (control)
    show_escaped(byte, put);
  else
    show(std::string_view(&c, 1), put);
}

template <typename Put>
void TerminalText::show_escaped(unsigned char byte, Put& put) {
  const char escaped[4] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                           static_cast<char>('0' + (byte & 7))};
  show(std::string_view(escaped, 4), put);
}

// A whole UTF-8 sequence: a C1 control (U+0080 to U+009F) byte by byte as
// \ooo, any other character as it is.
template <typename Put>
void TerminalText::show_pending(Put& put) {
  const std::size_t length = std::exchange(pending_length_, 0);
  if (length == 2 && pending_[0] == 0xC2 && pending_[1] <= 0x9F) {
    for (std::size_t i = 0; i < length; ++i) show_escaped(pending_[i], put);
    return;
  }
  show(std::string_view(reinterpret_cast<const char*>(pending_), length), put);
}

}  // namespace common
