/*
 * Compresses text into one raw deflate stream, on several threads when the text is long.
 * deflate_raw cuts the input into pieces, on_threads hands out their indexes through a shared
 * counter, and deflate_piece gives each piece a z_stream of its own. The results wait in a vector
 * by index, so the output keeps the input's order whichever thread ends first.
 */
#include "callview/deflate.h"

#include <zlib.h>

#include "common/parts.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

namespace callview {

namespace {

std::string deflate_piece(std::string_view bytes, int level, bool last) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  // A sync flush adds at most 5 bytes to what deflateBound counts.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  std::size_t written = out.size() - stream.avail_out;
  deflateEnd(&stream);
  if (status != (last ? Z_STREAM_END : Z_OK)) throw std::bad_alloc();
  out.resize(written);
  return out;
}

}  // namespace

void on_threads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  if (threads == 0) threads = std::thread::hardware_concurrency();
  auto parts = static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(threads, count), 1, common::kMostParts));
  // run_parts runs here what no thread can be had for, and throws on what
  // a part threw once all have ended.
  common::run_parts(parts, [&](unsigned) {
    // Each part stops at its first index past the end, so 3 parts over 10 pieces leave the counter
    // at 13.
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  });
}

std::string deflate_raw(std::string_view bytes, int level, unsigned threads) {
  // Rounds up, so one byte over a piece gives 2; empty input still gives 1 and so a finished
  // stream.
  std::size_t count = std::max<std::size_t>(1, (bytes.size() + kDeflatePiece - 1) / kDeflatePiece);
  if (count == 1) return deflate_piece(bytes, level, true);
  std::vector<std::string> pieces(count);
  on_threads(count, threads, [&](std::size_t i) {
    // Each call writes its own element of a vector already sized, so no lock is needed.
    pieces[i] = deflate_piece(bytes.substr(i * kDeflatePiece, kDeflatePiece), level, i + 1 == count);
  });
  std::size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string& piece : pieces) {
    out += piece;
    // The swap gives the memory back at once, so the pieces shrink while out grows.
    std::string().swap(piece);
  }
  return out;
}

}  // namespace callview
