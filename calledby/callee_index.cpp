#include "calledby/callee_index.h"

#include <algorithm>
#include <cstring>

#include "common/parts.h"
#include "common/prefetch.h"

namespace calledby {

namespace {

// How far ahead of the line being written its names are fetched.
constexpr std::size_t kFetchTableAhead = common::kPrefetchAhead;
constexpr std::size_t kFetchNameAhead = common::kPrefetchAhead / 2;

}  // namespace

void CalleeIndex::add_lines(std::span<const call_list::Line> lines) {
  auto wanted = [](const call_list::Line& line) { return line.kind != call_list::Line::kFile; };
  call_list::intern_names(names_, lines, wanted, [this](const call_list::Line& line, NameId id) {
    if (line.kind == call_list::Line::kDefinition) cur_def_ = id;
    if (line.kind == call_list::Line::kCall && cur_def_ != kNoCaller) calls_.add(id, cur_def_);
  });
}

PairWalk CalleeIndex::take_pairs() {
  PairWalk walk;
  names_.release_index();
  {
    // The places in byte order are what the walk keeps; the ranks by id
    // are read from the records they point to.
    std::vector<common::NameTable::Place> places = names_.places_in_byte_order();
    std::vector<common::Rank> ranks(places.size());
    for (std::size_t rank = 0; rank < places.size(); ++rank) {
      if (rank + kFetchTableAhead < places.size()) names_.prefetch_at(places[rank + kFetchTableAhead]);
      ranks[names_.id_at(places[rank])] = static_cast<common::Rank>(rank);
    }
    walk.place_by_rank_ = std::move(places);
    walk.pairs_ = calls_.take_ranked(std::move(ranks));
  }
  // The names live in the table's arena, which the walk takes along.
  walk.names_ = std::move(names_);
  *this = CalleeIndex();
  return walk;
}

void PairWalk::pair_at(std::size_t i, std::string_view& callee, std::string_view& caller, bool& new_callee) const {
  if (i + kFetchTableAhead < pairs_.size()) common::prefetch(&place_by_rank_[pairs_.second(i + kFetchTableAhead)]);
  if (i + kFetchNameAhead < pairs_.size()) {
    names_.prefetch_at(caller_of(i + kFetchNameAhead));
    names_.prefetch_at(callee_of(i + kFetchNameAhead));
  }
  new_callee = i == 0 || pairs_.first(i) != pairs_.first(i - 1);
  callee = names_.text_at(callee_of(i));
  caller = names_.text_at(caller_of(i));
}

bool PairWalk::next(std::string_view& callee, std::string_view& caller, bool& new_callee) {
  if (at_ == pairs_.size()) return false;
  pair_at(at_++, callee, caller, new_callee);
  return true;
}

namespace {

char* append(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

}  // namespace

void PairWalk::write(std::size_t begin, std::size_t end, std::string& text) const {
  common::PieceText piece(text);
  std::string_view callee, caller;
  bool new_callee;
  for (std::size_t i = begin; i < end; ++i) {
    pair_at(i, callee, caller, new_callee);
    char* start = piece.room(callee.size() + caller.size() + 3);
    char* to = start;
    if (new_callee) {
      to = append(to, callee);
      *to++ = '\n';
    }
    *to++ = '\t';
    to = append(to, caller);
    *to++ = '\n';
    piece.commit(static_cast<std::size_t>(to - start));
  }
}

// The report is put together in pieces of this many pairs, several at once.
#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kPiecePairs = 5;  // fuzzing builds: many pieces
#else
constexpr std::size_t kPiecePairs = std::size_t{1} << 13;
#endif

void CalleeIndex::print_callees(common::Output& out) {
  const PairWalk walk = take_pairs();
  std::size_t pieces = (walk.size() + kPiecePairs - 1) / kPiecePairs;
  common::write_in_parts(out, pieces, [&](std::size_t piece, std::string& text) {
    std::size_t begin = piece * kPiecePairs;
    walk.write(begin, std::min(begin + kPiecePairs, walk.size()), text);
  });
}

}  // namespace calledby
