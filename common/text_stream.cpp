#include "common/text_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "common/output.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace common {

namespace {
#ifdef CALLTOOLS_SMALL_BUFFERS
// Fuzzing builds: tiny buffers make every refill boundary reachable.
constexpr std::size_t kBufferSize = 61;
#else
constexpr std::size_t kBufferSize = 256 * 1024;
#endif
// One byte in front of the data keeps room for a pushed-back byte even
// right after a refill.
constexpr std::size_t kPushBackRoom = 1;
// Whether a read would return at once: there is input, its end, or an
// error for the read to tell.
bool ready_to_read(int fd) {
  struct pollfd entry = {fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

}  // namespace

// Sixteen bytes at a time, four loads a step, whose compares are summed
// bytewise and added up by _mm_sad_epu8 once per 62 steps, so that no byte
// of the sums passes 255 even with the last bytes added in. Those, fewer
// than sixteen, come from a load that ends at end, with the bytes before
// them masked off. Lines are asked for every hundred bytes or so: the count
// of a short range is what matters most.
std::uint64_t count_line_feeds(const char* floor, const char* p, const char* end) {
  std::uint64_t count = 0;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  auto feeds_at = [feed](const char* at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), feed);
  };
  auto add_up = [&count, zero](__m128i sums) {
    const __m128i total = _mm_sad_epu8(sums, zero);
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(total)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
  };
  for (;;) {
    __m128i a = zero, b = zero;
    for (int steps = 0; steps < 62 && end - p >= 64; ++steps, p += 64) {
      a = _mm_sub_epi8(a, feeds_at(p));
      b = _mm_sub_epi8(b, feeds_at(p + 16));
      a = _mm_sub_epi8(a, feeds_at(p + 32));
      b = _mm_sub_epi8(b, feeds_at(p + 48));
    }
    a = _mm_add_epi8(a, b);
    if (end - p >= 64) {
      add_up(a);
      continue;
    }
    for (; end - p >= 16; p += 16) a = _mm_sub_epi8(a, feeds_at(p));
    const auto left = static_cast<std::size_t>(end - p);
    if (left != 0 && end - floor >= 16) {
      // The last `left` bytes of the sixteen that end at end.
      alignas(16) static constexpr unsigned char kLast[32] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                              0,    0,    0,    0,    0,    0,    0,    0,
                                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLast + left));
      a = _mm_sub_epi8(a, _mm_and_si128(feeds_at(end - 16), keep));
      p = end;
    }
    add_up(a);
    break;
  }
#else
  (void)floor;
#endif
  for (; p != end; ++p) count += *p == '\n';
  return count;
}

int open_path(std::string_view path, int flags) {
  flags |= O_CLOEXEC;
  if (path.size() < PATH_MAX) return ::open(std::string(path).c_str(), flags);
  int at = AT_FDCWD;
  std::size_t start = 0;
  auto close_at = [&at] {
    const int error = errno;
    if (at != AT_FDCWD) ::close(at);
    errno = error;
  };
  while (path.size() - start >= PATH_MAX) {
    // The stretch ends with the last slash that keeps it short enough.
    const std::size_t cut = path.rfind('/', start + PATH_MAX - 2);
    if (cut == std::string_view::npos || cut < start) {
      close_at();
      errno = ENAMETOOLONG;  // one component alone is too long
      return -1;
    }
    const int next = ::openat(at, std::string(path.substr(start, cut + 1 - start)).c_str(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    close_at();
    if (next < 0) return -1;
    at = next;
    start = cut + 1;
  }
  const int fd = ::openat(at, std::string(path.substr(start)).c_str(), flags);
  close_at();
  return fd;
}

TextStream::TextStream()
    : buffer_(make_buffer()),
      pos_(buffer_.get() + kPushBackRoom),
      end_(pos_) {}

TextStream::~TextStream() { close(); }

bool TextStream::open_file(const char* path) {
  close();
  int fd = open_path(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  owns_fd_ = true;
  may_wait_ = !S_ISREG(info.st_mode);
  finished_ = false;
  name_ = path;
  if (S_ISREG(info.st_mode) && info.st_size > 0) file_size_ = info.st_size;
  return true;
}

void TextStream::attach_fd(int fd, std::string_view name) {
  close();
  name_ = name;
  fd_ = fd;
  owns_fd_ = false;
  struct stat info;
  may_wait_ = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
  finished_ = false;
}

void TextStream::attach_memory(std::string_view bytes, std::size_t refill_size) {
  close();
  memory_ = memory_start_ = bytes;
  memory_refill_size_ = refill_size;
  finished_ = false;
}

void TextStream::close() {
  if (owns_fd_) ::close(fd_);
  fd_ = -1;
  owns_fd_ = false;
  file_size_ = -1;
  file_read_ = 0;
  finished_ = true;
  error_met_ = false;
  gave_bytes_ = false;
  memory_ = memory_start_ = {};
  pos_ = end_ = buffer_.get() + kPushBackRoom;
  counted_ = pos_;
  lines_ = 0;
  mark_ = nullptr;
  marked_line_ = 1;
}

std::optional<std::uint64_t> TextStream::known_bytes_left() const {
  const std::uint64_t buffered = available();
  if (fd_ < 0) return buffered + memory_.size();
  struct stat status;
  if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0 || status.st_size < at) return std::nullopt;
  return buffered + static_cast<std::uint64_t>(status.st_size - at);
}

bool TextStream::rewind() {
  if (fd_ < 0) {
    if (memory_start_.data() == nullptr) return false;
    memory_ = memory_start_;
  } else if (::lseek(fd_, 0, SEEK_SET) != 0) {
    return false;
  }
  file_read_ = 0;
  finished_ = false;
  pos_ = end_ = buffer_.get() + kPushBackRoom;
  counted_ = pos_;
  lines_ = 0;
  mark_ = nullptr;
  marked_line_ = 1;
  return true;
}

std::size_t TextStream::read_raw(char* into, std::size_t room) {
  if (fd_ < 0) {
    std::size_t n = std::min(room, memory_.size());
    if (memory_refill_size_ != 0) n = std::min(n, memory_refill_size_);
    std::memcpy(into, memory_.data(), n);
    memory_.remove_prefix(n);
    return n;
  }
  if (may_wait_ && before_waiting_ && !ready_to_read(fd_)) before_waiting_();
  for (;;) {
    ssize_t n = ::read(fd_, into, room);
    if (n >= 0) {
      file_read_ += n;
      if (file_read_ == file_size_) finished_ = true;
      return static_cast<std::size_t>(n);
    }
    if (errno == EINTR) continue;
    if (waited_until_ready(fd_, POLLIN)) continue;
    read_failed(errno);
    return 0;  // a read error ends the input as its end does
  }
}

void TextStream::read_failed(int error) {
  error_met_ = true;
  if (hold_errors_) {
    held_error_ = error;
    return;
  }
  tell_read_error(error);
}

void TextStream::tell_read_error(int error) {
  if (console_) console_->read_error(name_, error);
}

std::unique_ptr<char[]> TextStream::make_buffer() {
  return std::make_unique_for_overwrite<char[]>(kPushBackRoom + kBufferSize);
}

std::unique_ptr<char[]> TextStream::trade_buffer(std::unique_ptr<char[]> fresh) {
  std::size_t left = available();
  char* start = fresh.get() + kPushBackRoom;
  if (counting_) {
    if (mark_) marked_line_ = line_at(std::exchange(mark_, nullptr));
    line_at(pos_);
    counted_ = start;
  }
  std::memmove(start, pos_, left);
  pos_ = start;
  end_ = start + left;
  std::swap(buffer_, fresh);
  return fresh;
}

bool TextStream::refill() {
  char* start = buffer_.get() + kPushBackRoom;
  if (counting_) {
    // The lines of the buffer's bytes, and of the mark among them, are
    // taken before they go.
    if (mark_) marked_line_ = line_at(std::exchange(mark_, nullptr));
    line_at(end_);
    counted_ = start;
  }
  pos_ = end_ = start;
  while (!finished_ && end_ == start) {
    std::size_t n = read_raw(start, kBufferSize);
    if (n == 0) {
      finished_ = true;
      break;
    }
    if (auto* stop = static_cast<char*>(std::memchr(start, 0x1A, n))) {
      n = static_cast<std::size_t>(stop - start);
      finished_ = true;
    }
    end_ = start + n;
    if (auto* cr = static_cast<char*>(std::memchr(start, '\r', n))) {
      end_ = std::remove(cr, end_, '\r');
    }
  }
  if (pos_ != end_) gave_bytes_ = true;
  return pos_ != end_;
}

std::size_t TextStream::read_piece(char* buf, std::size_t size) {
  std::size_t n = 0;
  while (n + 1 < size) {
    if (pos_ == end_ && !refill()) break;
    std::size_t take = std::min(available(), size - 1 - n);
    const char* newline = static_cast<const char*>(std::memchr(pos_, '\n', take));
    if (newline) take = static_cast<std::size_t>(newline - pos_) + 1;
    std::memcpy(buf + n, pos_, take);
    pos_ += take;
    n += take;
    if (newline) break;
  }
  if (size > 0) buf[n] = '\0';
  return n;
}

}  // namespace common
