// The framing of the protocol's messages on a byte stream: a header of
// "Name: value" lines ended by an empty line, of which Content-Length gives
// the length of the body that follows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace callserve {

// The largest body taken; a longer one is read past and refused.
constexpr std::size_t kMaxMessageBytes = std::size_t{256} << 20;
// The largest header; a longer one is dropped without its body.
constexpr std::size_t kMaxHeaderBytes = 64 << 10;

// Reads framed messages from a source of bytes through one large buffer.
class MessageReader {
 public:
  // read(into, room) gives the number of bytes read, 0 at the end of the
  // input, or a negative number after an error.
  using Source = std::function<long(char* into, std::size_t room)>;
  // log(line) takes a line for the log: why a message was dropped.
  using Log = std::function<void(std::string_view line)>;

  MessageReader(Source source, Log log, std::size_t max_body = kMaxMessageBytes)
      : source_(std::move(source)), log_(std::move(log)), max_body_(max_body) {}

  // The next message's body; false at the end of the input. A header
  // without a usable Content-Length, or a body beyond the bound, is told
  // on the log and passed over; a body cut short by the end of the input
  // is told and dropped.
  bool next(std::string& body);

 private:
  enum class Header { kGood, kUnusable, kEnd };
  Header read_header(std::size_t& length);
  bool fill();
  bool skip(std::size_t length);

  Source source_;
  Log log_;
  std::size_t max_body_;
  std::string buffer_;
  std::size_t start_ = 0;  // the first unread byte of the buffer
};

// "Content-Length: N\r\n\r\n" and the body.
std::string frame(std::string_view body);

// Reads a descriptor, again after an interruption.
MessageReader::Source read_descriptor(int fd);

}  // namespace callserve
