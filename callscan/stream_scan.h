// Fast loops over a text stream's buffer, for the lexers: they pass over
// runs of bytes without a call per byte.
#pragma once

#include <cstring>

#include "common/text_stream.h"

namespace callscan {

// Consumes the bytes for which keep(byte) holds, straight from the stream's
// buffer. Returns the first byte for which it fails, consumed, or kEnd.
template <typename Keep>
int skip_while(common::TextStream& in, Keep keep) {
  for (;;) {
    const auto* start = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = start + in.available();
    const auto* p = start;
    while (p != end && keep(*p)) ++p;
    in.consume(static_cast<std::size_t>(p - start));
    if (p != end) return in.get();
    if (!in.refill()) return common::TextStream::kEnd;
  }
}

// Consumes everything up to and including the next byte equal to wanted;
// returns wanted, or kEnd when the input ends first.
inline int skip_past(common::TextStream& in, char wanted) {
  for (;;) {
    const char* start = in.data();
    std::size_t length = in.available();
    if (const void* hit = std::memchr(start, wanted, length)) {
      in.consume(static_cast<std::size_t>(static_cast<const char*>(hit) - start) + 1);
      return static_cast<unsigned char>(wanted);
    }
    in.consume(length);
    if (!in.refill()) return common::TextStream::kEnd;
  }
}

// The next byte without consuming it, or kEnd.
inline int peek(common::TextStream& in) {
  if (in.available() == 0 && !in.refill()) return common::TextStream::kEnd;
  return static_cast<unsigned char>(*in.data());
}

}  // namespace callscan
