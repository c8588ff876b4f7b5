// Lines read in pieces: a piece is at most a fixed number of bytes, up to
// and including a line feed. A longer line gives several pieces, each
// handled as a line of its own.
#pragma once

#include <cstring>
#include <string_view>

#include "common/text_stream.h"

namespace common {

// The longest piece of callscan's ignore files and of the call-list readers
// of filexref, calledby, calldot, callview and callsites.
constexpr std::size_t kPieceLength = 511;
// The longest piece of everything that callnest reads, and of callview's
// notes files.
constexpr std::size_t kShortPieceLength = 199;

// The text of a piece: it ends at the first line feed or NUL byte,
// whichever comes first, as a C string would.
inline std::string_view piece_text(const char* piece, std::size_t length) {
  const char* stop = static_cast<const char*>(std::memchr(piece, '\n', length));
  std::size_t n = stop ? static_cast<std::size_t>(stop - piece) : length;
  const char* nul = static_cast<const char*>(std::memchr(piece, '\0', n));
  return {piece, nul ? static_cast<std::size_t>(nul - piece) : n};
}

// The length of the next piece of at most max_length bytes when it lies
// whole in the stream's buffered bytes; 0 when it does not (the buffer is
// empty, or the piece goes on past its end and needs a refill).
inline std::size_t buffered_piece(const TextStream& in, std::size_t max_length) {
  std::size_t take = in.available() < max_length ? in.available() : max_length;
  if (const void* newline = std::memchr(in.data(), '\n', take))
    return static_cast<std::size_t>(static_cast<const char*>(newline) - in.data()) + 1;
  return take == max_length ? take : 0;
}

// The next piece of at most max_length bytes; false at the end of the
// stream. A piece that lies whole in the stream's buffer is taken from
// there, valid until the buffer is refilled. Only one that runs past it is
// copied: into the max_length + 1 bytes that spill_room() gives, which is
// called right before, so that the caller can hand on what points into
// the buffer before a refill overwrites it.
template <typename SpillRoom>
bool next_piece(TextStream& in, std::size_t max_length, std::string_view& text, SpillRoom&& spill_room) {
  if (std::size_t n = buffered_piece(in, max_length)) {
    text = piece_text(in.data(), n);
    in.consume(n);
    return true;
  }
  char* spill = spill_room();
  std::size_t n = in.read_piece(spill, max_length + 1);
  text = piece_text(spill, n);
  return n != 0;
}

// Reads a stream piece by piece.
template <std::size_t kMaxLength>
class PieceReader {
 public:
  // The next piece's text, valid until the stream is read again; false at
  // the end of the stream.
  bool next(TextStream& in, std::string_view& text) {
    return next_piece(in, kMaxLength, text, [this] { return buffer_; });
  }

 private:
  char buffer_[kMaxLength + 1];
};

}  // namespace common
