// A byte stream read as text: every carriage return (0x0D) is dropped and a
// byte 0x1A ends the input as the real end does. Both rules are applied when
// the buffer is refilled, so no caller ever sees those bytes.
//
// A read that would block (on a descriptor in non-blocking mode) waits until
// there is something to read; one that a signal interrupts is made again. A read error ends the stream as its end
// does, with what was read before it, and is told through the console given
// to report_read_errors when the error happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace common {

class Console;

// The line feeds in [p, end); the bytes from floor on may all be read.
std::uint64_t count_line_feeds(const char* floor, const char* p, const char* end);

// open(2) for a path of any length: one too long for the system to take at
// once is opened a stretch of whole components at a time, each from the
// directory that the stretch before it reached. -1 with errno set on
// failure.
int open_path(std::string_view path, int flags);

class TextStream {
 public:
  static constexpr int kEnd = -1;

  TextStream();
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // Opens a named file for reading. A file that does not exist, cannot be
  // read or is a directory cannot be opened: the result is false. A read
  // error names the file as the path was given.
  bool open_file(const char* path);
  // Reads an already open descriptor (standard input); it is not closed.
  void attach_fd(int fd, std::string_view name = "standard input");
  // Read errors from now on are told to the console, which writes the
  // message and makes the run end with status 1.
  void report_read_errors(Console& console) { console_ = &console; }
  // Called before a read of a pipe, a terminal or a device that would
  // wait, so that what was made of the input so far can go out first.
  void before_waiting(std::function<void()> hook) { before_waiting_ = std::move(hook); }
  // Whether the stream reads what may wait for input, and so cannot be
  // read again.
  bool may_wait() const { return may_wait_; }
  // While errors are held, a read error is kept instead of told:
  // take_held_error gives it (0 when there was none) and forgets it, and
  // tell_read_error tells it later, at the place in the lines that it
  // belongs to.
  void hold_read_errors(bool hold) { hold_errors_ = hold; }
  int take_held_error() { return std::exchange(held_error_, 0); }
  void tell_read_error(int error);
  // Whether a read has failed since the input was opened or attached.
  bool read_error_met() const { return error_met_; }
  // Whether the input gave a byte since it was opened or attached.
  bool gave_bytes() const { return gave_bytes_; }
  // Reads bytes held in memory; they must outlive the stream's use. A
  // refill_size other than 0 hands out at most that many bytes per refill,
  // so that tests can put the buffer's boundaries anywhere.
  void attach_memory(std::string_view bytes, std::size_t refill_size = 0);
  void close();
  // How many bytes are left of the input, read or not, where that is
  // known: bytes in memory, or a regular file.
  std::optional<std::uint64_t> known_bytes_left() const;
  // Goes back to the start of the input, to read it again: false when it
  // cannot (a pipe or a terminal), and the stream is then as it was.
  bool rewind();
  // Whether the input could be read again from its start, by rewind or by
  // opening its name again: bytes in memory, or a regular file.
  bool can_read_again() const { return fd_ < 0 ? memory_start_.data() != nullptr : !may_wait_; }

  // Line numbers, for callscan -n. They are counted lazily: line_at counts
  // the line feeds from the place asked for last up to the one asked for
  // now, and a refill counts those left in the buffer before it goes. Off,
  // nothing is counted and line_at must not be called. Every stream that is
  // opened starts at line 1.
  void count_lines(bool on) { counting_ = on; }
  // The 1-based line of the byte at p, which lies in the buffer as it is
  // now (among the bytes consumed or not); p may also lie before the place
  // asked for last.
  std::uint64_t line_at(const char* p) {
    if (p >= counted_) {
      lines_ += count_line_feeds(buffer_.get(), counted_, p);
    } else {
      lines_ -= count_line_feeds(buffer_.get(), p, counted_);
    }
    counted_ = p;
    return lines_ + 1;
  }
  // A place whose line may be asked for after a refill: the refill takes
  // its line before the buffer goes. A mark costs a store, counted or not.
  void mark(const char* p) { mark_ = p; }
  std::uint64_t marked_line() { return mark_ ? line_at(mark_) : marked_line_; }

  // The next byte as 0..255, or kEnd.
  int get() {
    if (pos_ == end_ && !refill()) return kEnd;
    return static_cast<unsigned char>(*pos_++);
  }

  // Pushes back one byte that get() returned. Pushing back kEnd does nothing.
  void unget(int c) {
    if (c == kEnd) return;
    *--pos_ = static_cast<char>(c);
  }

  // Reads at most size-1 bytes, up to and including a line feed, into buf and
  // ends them with NUL. Returns the number of bytes read; 0 at the end.
  std::size_t read_piece(char* buf, std::size_t size);

  // Direct access for fast loops: the bytes not yet consumed. Refill when
  // empty; consume() moves past bytes that the caller has handled.
  //
  // The buffer stays as it is until the next refill: bytes already
  // consumed, and pointers into them, stay valid up to then (the token
  // reader looks back at them for the name before a "(", and the call-list
  // reader hands on lines that point into them). A refill, whether called
  // here or inside get() or read_piece(), overwrites them all.
  const char* data() const { return pos_; }
  std::size_t available() const { return static_cast<std::size_t>(end_ - pos_); }
  void consume(std::size_t n) { pos_ += n; }
  bool refill();

  // A buffer of the size that the stream reads into.
  static std::unique_ptr<char[]> make_buffer();
  // Gives the stream another buffer (one from make_buffer, or one that an
  // earlier trade gave back) and returns the one it read into, so that the
  // bytes already consumed, and the lines pointing into them, stay valid
  // for as long as the caller keeps it. The bytes not yet consumed are
  // carried over to the new buffer.
  std::unique_ptr<char[]> trade_buffer(std::unique_ptr<char[]> fresh);

 private:
  std::size_t read_raw(char* into, std::size_t room);
  void read_failed(int error);

  std::unique_ptr<char[]> buffer_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  int fd_ = -1;
  bool owns_fd_ = false;
  bool may_wait_ = false;  // not a regular file: a read may wait for input
  std::function<void()> before_waiting_;
  // A regular file's size when it was opened, and the bytes read of it so
  // far: once they are all in, the stream ends without another read (one
  // system call fewer per file). -1 for anything else.
  std::int64_t file_size_ = -1;
  std::int64_t file_read_ = 0;
  bool finished_ = true;
  std::string name_;  // for the message of a read error
  Console* console_ = nullptr;
  bool hold_errors_ = false;
  int held_error_ = 0;
  bool error_met_ = false;
  bool gave_bytes_ = false;
  bool counting_ = false;
  const char* counted_ = nullptr;  // the line feeds before it in the stream are in lines_
  std::uint64_t lines_ = 0;
  const char* mark_ = nullptr;  // null once the line of the mark is in marked_line_
  std::uint64_t marked_line_ = 1;
  std::string_view memory_;
  std::string_view memory_start_;  // all the bytes attached, for rewind
  std::size_t memory_refill_size_ = 0;
};

}  // namespace common
