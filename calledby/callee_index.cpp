#include "calledby/callee_index.h"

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

bool PairWalk::next(std::string_view& callee, std::string_view& caller, bool& new_callee) {
  if (at_ == pairs_.size()) return false;
  std::size_t i = at_++;
  if (i + kFetchTableAhead < pairs_.size()) common::prefetch(&place_by_rank_[pairs_.second(i + kFetchTableAhead)]);
  if (i + kFetchNameAhead < pairs_.size()) {
    names_.prefetch_at(caller_of(i + kFetchNameAhead));
    names_.prefetch_at(callee_of(i + kFetchNameAhead));
  }
  new_callee = i == 0 || pairs_.first(i) != pairs_.first(i - 1);
  callee = names_.text_at(callee_of(i));
  caller = names_.text_at(caller_of(i));
  return true;
}

void CalleeIndex::print_callees(common::Output& out) {
  PairWalk walk = take_pairs();
  std::string_view callee, caller;
  bool new_callee;
  while (walk.next(callee, caller, new_callee)) {
    if (new_callee) {
      out.write(callee);
      out.put('\n');
    }
    out.put('\t');
    out.write(caller);
    out.put('\n');
  }
}

}  // namespace calledby
