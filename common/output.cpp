#include "common/output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace common {

namespace {
#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kOutputBufferSize = 37;
constexpr std::size_t kSinkBufferSize = 37;
#else
constexpr std::size_t kOutputBufferSize = 1 << 20;
// In memory a buffer saves only calls: a small one keeps what many threads
// hold at once small.
constexpr std::size_t kSinkBufferSize = 64 << 10;
#endif

void append(char* text, std::size_t& length, std::size_t capacity, std::string_view piece) {
  std::size_t n = std::min(piece.size(), capacity - length);
  std::memcpy(text + length, piece.data(), n);
  length += n;
}

}  // namespace

bool waited_until_ready(int fd, short events) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) == 0) {
    errno = EAGAIN;
    return false;
  }
  struct pollfd entry = {fd, events, 0};
  for (;;) {
    if (::poll(&entry, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

namespace {

// Writes all bytes to a descriptor, waiting whenever it would block; false
// with errno set on failure.
bool write_all(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    ssize_t written = ::write(fd, bytes, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (waited_until_ready(fd, POLLOUT)) continue;
      return false;
    }
    bytes += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

// The pieces as one text, its control bytes made visible; failures are
// passed over, as nothing sensible is left to do.
void write_to_terminal(int fd, std::initializer_list<std::string_view> pieces) {
  TerminalText text;
  auto put = [fd](const char* bytes, std::size_t n) { write_all(fd, bytes, n); };
  for (std::string_view piece : pieces) text.write(piece, put);
  text.finish(put);
}

}  // namespace

Fatal::Fatal(int exit_status, std::initializer_list<std::string_view> pieces) : status(exit_status) {
  for (std::string_view piece : pieces) append(text, length, sizeof text, piece);
}

Output::Output(int fd, const char* program) : fd_(fd), terminal_(::isatty(fd) == 1), program_(program) {}

Output::Output(std::string* sink) : sink_(sink) {}

Output::~Output() = default;

void Output::write_through(const char* bytes, std::size_t n) {
  if (failed_ || n == 0) return;
  if (sink_) {
    sink_->append(bytes, n);
    if (sink_grew_) sink_grew_(sink_->size());
    return;
  }
  if (terminal_)
    terminal_text_.write({bytes, n}, [this](const char* shown, std::size_t length) { write_to_fd(shown, length); });
  else
    write_to_fd(bytes, n);
}

void Output::write_to_fd(const char* bytes, std::size_t n) {
  if (!write_all(fd_, bytes, n)) {
    failed_ = true;
    throw Fatal(1, {program_, ": write error: ", std::strerror(errno), "\n"});
  }
}

void Output::flush() {
  flush_buffer();
  if (terminal_ && !failed_)
    terminal_text_.finish([this](const char* shown, std::size_t length) { write_to_fd(shown, length); });
}

void Output::flush_buffer() {
  std::size_t n = used_;
  if (sink_ && n != 0 && !failed_) {
    // Storage that runs out leaves the bytes in the buffer, for a flush
    // that is made again once some is free.
    sink_->append(buffer_.get(), n);
    used_ = 0;
    if (sink_grew_) sink_grew_(sink_->size());
    return;
  }
  used_ = 0;
  write_through(buffer_.get(), n);
}

// Taken at the first write, so that a program that cannot get it fails
// inside run_guarded with its own message.
void Output::make_room(std::size_t n) {
  flush_buffer();
  if (capacity_ < n) {
    std::size_t size = std::max(n, sink_ ? kSinkBufferSize : kOutputBufferSize);
    buffer_.reset(new char[size]);
    capacity_ = size;
  }
}

void Output::write_slow(const char* bytes, std::size_t n) {
  make_room(1);
  if (n >= capacity_) {
    write_through(bytes, n);
  } else {
    std::memcpy(buffer_.get(), bytes, n);
    used_ = n;
  }
}

Console::Console(const char* program) : out_(1, program), err_terminal_(::isatty(2) == 1), program_(program) {}

Console::Console(std::string* out, std::string* err, const char* program)
    : out_(out), err_sink_(err), program_(program) {}

void Console::mark_failed() {
  read_failed_ = true;
  if (transcript_) transcript_->read_failed = true;
}

void Console::read_error(std::string_view name, int error) {
  mark_failed();
  message({program_, ": read error on ", name, ": ", std::strerror(error), "\n"});
}

Console::Console(Transcript* transcript, const char* program)
    : out_(&transcript->out), err_sink_(&transcript->err), transcript_(transcript), program_(program) {}

void Console::mark_message() {
  if (transcript_) transcript_->marks.emplace_back(transcript_->out.size(), transcript_->err.size());
}

void Console::play(const Transcript& transcript) {
  std::string_view out = transcript.out;
  std::string_view err = transcript.err;
  std::size_t out_at = 0;
  std::size_t err_at = 0;
  for (auto [out_end, err_end] : transcript.marks) {
    out_.write(out.substr(out_at, out_end - out_at));
    message({err.substr(err_at, err_end - err_at)});
    out_at = out_end;
    err_at = err_end;
  }
  out_.write(out.substr(out_at));
  if (transcript.read_failed) read_failed_ = true;
}

void Console::write_error(const char* text, std::size_t n) {
  if (err_sink_) {
    err_sink_->append(text, n);
  } else if (err_terminal_) {
    write_to_terminal(2, {{text, n}});
  } else {
    write_all(2, text, n);  // nothing sensible is left to do if this fails
  }
}

// The pieces go out in one system call where they fit, so that a message is
// not torn apart by another process writing to the same standard error, and
// without taking storage, so that it works when the heap is exhausted.
void Console::message(std::initializer_list<std::string_view> pieces) {
  out_.flush();
  if (err_sink_) {
    for (std::string_view piece : pieces) err_sink_->append(piece.data(), piece.size());
    mark_message();
    return;
  }
  if (err_terminal_) {
    write_to_terminal(2, pieces);
    return;
  }
  constexpr std::size_t kMaxPieces = 16;
  if (pieces.size() > kMaxPieces) {
    for (std::string_view piece : pieces) write_all(2, piece.data(), piece.size());
    return;
  }
  struct iovec vector[kMaxPieces];
  std::size_t count = 0;
  std::size_t total = 0;
  for (std::string_view piece : pieces) {
    vector[count].iov_base = const_cast<char*>(piece.data());
    vector[count].iov_len = piece.size();
    total += piece.size();
    ++count;
  }
  ssize_t written;
  do {
    written = ::writev(2, vector, static_cast<int>(count));
  } while (written < 0 && (errno == EINTR || waited_until_ready(2, POLLOUT)));
  if (written < 0 || static_cast<std::size_t>(written) == total) return;
  // A short write: the rest piece by piece.
  std::size_t skip = static_cast<std::size_t>(written);
  for (std::string_view piece : pieces) {
    if (skip >= piece.size()) {
      skip -= piece.size();
      continue;
    }
    write_all(2, piece.data() + skip, piece.size() - skip);
    skip = 0;
  }
}

void Console::message(const Fatal& fatal) {
  out_.flush();
  write_error(fatal.text, fatal.length);
  mark_message();
}

int report_fatal(Console& console, const Fatal& fatal) {
  try {
    console.message(fatal);
    return fatal.status;
  } catch (const Fatal& write_failure) {
    console.message(write_failure);  // standard output has failed: no flush happens
    return write_failure.status;
  }
}

}  // namespace common
