/*
 * Cuts a stream of bytes into message bodies and puts the same framing on outgoing ones. next()
 * has read_header find the end of a header and its length, then calls fill() until the whole body
 * is in buffer_, and copies it out. The bytes from start_ on are the unread ones; reading moves
 * start_ forward, and passed bytes are dropped later. A source that gives zero or less ends the
 * reading, whichever method asked for more.
 */
#include "callserve/transport.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <unistd.h>

namespace callserve {

namespace {

constexpr std::size_t kReadSize = 1 << 16;
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kLengthName = "content-length";

// b must be in lower case already: setting bit 0x20 lowers the letters of a and leaves '-' (0x2D)
// as it is.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != b[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of the header's Content-Length line, which must be a decimal
// number alone; false when there is none or it is not one. Other lines are
// passed over, and so are stray bytes before the name (what a lying length
// left of a body), told on the log, so that they only cost the message
// they belonged to.
bool content_length(std::string_view header, std::size_t& length, const MessageReader::Log& log) {
  bool found = false;
  while (!header.empty()) {
    const std::size_t end = header.find("\r\n");
    const std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 2);
    const std::size_t colon = line.find(':');
    const std::string_view name = trim(line.substr(0, colon));
    // Only the tail of the name is compared: "xyzContent-Length" has 17 bytes, the last 14 match,
    // and 3 are told as stray.
    if (colon == std::string_view::npos || name.size() < kLengthName.size() ||
        !equal_ignoring_case(name.substr(name.size() - kLengthName.size()), kLengthName))
      continue;
    if (name.size() > kLengthName.size())
      log("passed over " + std::to_string(name.size() - kLengthName.size()) + " stray bytes before a message header");
    const std::string_view value = trim(line.substr(colon + 1));
    std::size_t n = 0;
    const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    // from_chars stops at the first byte that is no digit, so "12a" fails by its end, "-1" and a
    // number too large by the error. One bad value fails the whole header; of several good ones
    // the last counts.
    if (value.empty() || error != std::errc{} || at != value.data() + value.size()) return false;
    length = n;
    found = true;
  }
  return found;
}

}  // namespace

bool MessageReader::fill() {
  // Moving the unread bytes only once the passed ones are at least half of the buffer keeps the
  // copying small against what was read.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t used = buffer_.size();
  buffer_.resize(used + kReadSize);
  const long got = source_(buffer_.data() + used, kReadSize);
  buffer_.resize(used + (got > 0 ? static_cast<std::size_t>(got) : 0));
  if (got < 0) log_(std::string("read error on standard input: ") + std::strerror(errno));
  return got > 0;
}

MessageReader::Header MessageReader::read_header(std::size_t& length) {
  bool too_long = false;  // told already: the rest of the header goes unread
  std::size_t searched = start_;
  for (;;) {
    const std::size_t end = buffer_.find(kHeaderEnd, searched);
    if (end != std::string::npos) {
      const std::string_view header(buffer_.data() + start_, end - start_);
      start_ = end + kHeaderEnd.size();
      if (too_long) return Header::kUnusable;
      // The end may arrive in the same read that takes the header over the bound, before the check
      // below has seen it.
      if (header.size() > kMaxHeaderBytes) {
        log_("dropped a message header longer than 64 KiB");
        return Header::kUnusable;
      }
      if (content_length(header, length, log_)) return Header::kGood;
      log_("dropped a message header without a valid Content-Length");
      return Header::kUnusable;
    }
    if (buffer_.size() - start_ > kMaxHeaderBytes) {
      if (!too_long) log_("dropped a message header longer than 64 KiB");
      too_long = true;
      // The last three bytes stay, since they may begin an empty line that the next read
      // completes.
      start_ = buffer_.size() - (kHeaderEnd.size() - 1);
    }
    // fill may move the unread bytes to the front: the search goes on
    // from the same place among them.
    const std::size_t searched_unread = std::max(start_ + kHeaderEnd.size() - 1, buffer_.size()) - (kHeaderEnd.size() - 1) - start_;
    if (!fill()) {
      if (buffer_.size() > start_ && !too_long) log_("the input ended inside a message header");
      return Header::kEnd;
    }
    searched = start_ + searched_unread;
  }
}

// Passes over length bytes without keeping them.
bool MessageReader::skip(std::size_t length) {
  for (;;) {
    const std::size_t here = std::min(length, buffer_.size() - start_);
    start_ += here;
    length -= here;
    if (length == 0) return true;
    // Length left over means that all buffered bytes are passed, so a refused body of any size
    // needs room for one read only.
    buffer_.clear();
    start_ = 0;
    if (!fill()) return false;
  }
}

bool MessageReader::next(std::string& body) {
  for (;;) {
    std::size_t length = 0;
    const Header header = read_header(length);
    if (header == Header::kEnd) return false;
    if (header == Header::kUnusable) continue;
    if (length > max_body_) {
      log_("refused a message of " + std::to_string(length) + " bytes: the most taken is " +
           std::to_string(max_body_));
      if (!skip(length)) return false;
      continue;
    }
    // fill() may change start_ and the buffer's size together, so the difference is taken afresh
    // each time.
    while (buffer_.size() - start_ < length) {
      if (!fill()) {
        log_("the input ended inside a message: its Content-Length was " + std::to_string(length) + ", " +
             std::to_string(buffer_.size() - start_) + " bytes came");
        return false;
      }
    }
    body.assign(buffer_, start_, length);
    start_ += length;
    return true;
  }
}

std::string frame(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}

MessageReader::Source read_descriptor(int fd) {
  return [fd](char* into, std::size_t room) -> long {
    for (;;) {
      const ssize_t got = ::read(fd, into, room);
      // Other errors go on as a negative number, with errno still set for the log line in fill().
      if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
  };
}

}  // namespace callserve
