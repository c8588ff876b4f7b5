// Reads a stream in the pieces that callnest works with: at most 199 bytes
// a time, up to and including a line feed. A longer line gives several
// pieces, each handled as a line of its own.
#pragma once

#include <cstring>
#include <string_view>

#include "common/line_piece.h"
#include "common/text_stream.h"

namespace callnest {

class PieceReader {
 public:
  static constexpr std::size_t kBufferSize = 200;

  // The next piece's text: up to its line feed or first NUL byte, whichever
  // comes first. False at the end of the stream. The text is valid until the
  // stream is read again.
  bool next(common::TextStream& in, std::string_view& text) {
    if (in.available() == 0 && !in.refill()) return false;
    std::size_t take = in.available() < kBufferSize - 1 ? in.available() : kBufferSize - 1;
    const char* start = in.data();
    if (const char* newline = static_cast<const char*>(std::memchr(start, '\n', take))) {
      take = static_cast<std::size_t>(newline - start) + 1;
    } else if (take < kBufferSize - 1) {
      // The piece goes on past the buffered bytes: take it the slow way.
      std::size_t n = in.read_piece(buffer_, kBufferSize);
      text = common::piece_text(buffer_, n);
      return true;
    }
    in.consume(take);
    text = common::piece_text(start, take);
    return true;
  }

 private:
  char buffer_[kBufferSize];
};

}  // namespace callnest
