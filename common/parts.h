// Work split into parts that run at the same time, each part on a thread
// of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "common/output.h"
#include "common/pooled_thread.h"
#include "common/thread_count.h"

namespace common {

// The most parts that run_parts runs at once.
constexpr unsigned kMostParts = 4;

// How many parts count items are split into: one below count_for_parts,
// where no thread is worth starting, else one for each processor this
// process may run on, at most kMostParts.
inline unsigned part_count(std::size_t count, std::size_t count_for_parts) {
  if (count < count_for_parts) return 1;
  static const unsigned processors = available_processors();
  return std::min(kMostParts, processors);
}

// Where part begins when count items are split into parts shares of about
// the same size, in order; part == parts gives count.
inline std::size_t part_begin(std::size_t count, unsigned parts, unsigned part) {
  return part == parts ? count : count / parts * part;
}

// Runs work(part) for every part below parts (at most kMostParts): the
// first on this thread, the others on threads of their own; a part for
// which no thread can be had (or all but the first, when take_a_thread
// says no) runs here, after the first. Returns once all
// are done. When a part throws, the exception of the lowest such part is
// thrown on, after all have ended.
template <typename Work>
void run_parts(unsigned parts, Work work) {
  PooledThread threads[kMostParts];
  std::exception_ptr failures[kMostParts];
  auto guarded = [&](unsigned part) {
    try {
      work(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  unsigned started = 1;
  const unsigned threaded = parts > 1 && take_a_thread() ? parts : 1;
  // No thread to be had, or no memory for one: the parts left run here.
  try {
    for (; started < threaded; ++started) threads[started] = PooledThread([&guarded, started] { guarded(started); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  guarded(0u);
  for (unsigned part = started; part < parts; ++part) guarded(part);
  for (unsigned part = 1; part < started; ++part) threads[part].join();
  for (unsigned part = 0; part < parts; ++part)
    if (failures[part]) std::rethrow_exception(failures[part]);
}

// Runs first() here and second() on a thread of its own at the same time.
template <typename First, typename Second>
void run_alongside(First first, Second second) {
  run_parts(2, [&](unsigned part) {
    if (part == 0) {
      first();
    } else {
      second();
    }
  });
}

// A piece of a report put together in a string: room and commit as the
// output gives them. The string ends up holding what was committed.
class PieceText {
 public:
  explicit PieceText(std::string& text) : text_(text) {}
  ~PieceText() { text_.resize(used_); }
  PieceText(const PieceText&) = delete;
  PieceText& operator=(const PieceText&) = delete;
  char* room(std::size_t n) {
    // A text used before keeps its storage: its whole capacity is taken at once.
    if (text_.size() - used_ < n) text_.resize(std::max({used_ + n, 2 * text_.size(), text_.capacity()}));
    return text_.data() + used_;
  }
  void commit(std::size_t n) { used_ += n; }

 private:
  std::string& text_;
  std::size_t used_ = 0;
};

// Up to this many pieces of a report are made on the thread that writes
// them: no other thread is worth waking.
#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kPiecesInPlace = 16;  // fuzzing builds: pieces are tiny
#else
constexpr std::size_t kPiecesInPlace = 1;
#endif

// Writes a report made of pieces 0 to count - 1, in that order:
// make(piece, text) puts the bytes of a piece into text, which comes
// empty. The pieces are made kMostParts - 1 at a time on threads of their
// own, while this thread writes the ones made before them.
template <typename Make>
void write_in_parts(Output& out, std::size_t count, Make make) {
  if (count <= kPiecesInPlace) {
    std::string text;
    for (std::size_t piece = 0; piece < count; ++piece) {
      text.clear();
      make(piece, text);
      out.write(text);
    }
    return;
  }
  constexpr unsigned kMakers = kMostParts - 1;
  std::string texts[2][kMakers];
  for (std::size_t first = 0, round = 0; first < count + kMakers; first += kMakers, ++round) {
    std::string* made = texts[round % 2];
    std::string* made_before = texts[(round + 1) % 2];
    run_parts(kMostParts, [&](unsigned part) {
      if (part == 0) {
        for (unsigned i = 0; i < kMakers; ++i) out.write(made_before[i]);
        return;
      }
      std::string& text = made[part - 1];
      text.clear();
      std::size_t piece = first + part - 1;
      if (piece < count) make(piece, text);
    });
  }
}

}  // namespace common
