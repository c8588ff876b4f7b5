// Raw deflate (no zlib header or check), as the browser's
// DecompressionStream("deflate-raw") reads it back.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace callview {

// Runs work(i) for every i below count on up to `threads` threads (0: as
// many as the machine has; at most the parts of common/parts.h), each i
// once. Where no thread can be had the work runs here; what work throws is
// thrown on once every thread has ended.
void on_threads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

// Input longer than a piece is compressed a piece at a time, on up to
// `threads` threads (as on_threads counts them): each piece but
// the last ends with a sync flush, so that the pieces join into one
// stream (no piece refers back into another).
constexpr std::size_t kDeflatePiece = std::size_t{1} << 20;
std::string deflate_raw(std::string_view bytes, int level, unsigned threads = 0);

}  // namespace callview
