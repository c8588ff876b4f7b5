#include "calledby/callee_index.h"

#include <bit>

#include "calledby/radix_sort.h"
#include "common/prefetch.h"

namespace calledby {

namespace {

// How far ahead of the line being written its names are fetched.
constexpr std::size_t kFetchTableAhead = 16;
constexpr std::size_t kFetchNameAhead = 8;

}  // namespace

void CalleeIndex::add_def(std::string_view name) { cur_def_ = names_.intern(name); }

void CalleeIndex::add_call(std::string_view name) {
  if (cur_def_ != kNoCaller) record_call(names_.intern(name));
}

void CalleeIndex::add_lines(const ListLine* lines, std::size_t count) {
  batch_names_.resize(count);
  batch_ids_.resize(count);
  for (std::size_t i = 0; i < count; ++i) batch_names_[i] = lines[i].name;
  names_.intern_all(batch_names_, batch_ids_.data());
  for (std::size_t i = 0; i < count; ++i) {
    if (lines[i].kind == ListLine::kDefinition) {
      cur_def_ = batch_ids_[i];
    } else if (cur_def_ != kNoCaller) {
      record_call(batch_ids_[i]);
    }
  }
}

PairWalk CalleeIndex::take_pairs() {
  PairWalk walk;
  walk.rank_bits_ = static_cast<unsigned>(std::bit_width(names_.size()));
  walk.caller_mask_ = (std::uint64_t{1} << walk.rank_bits_) - 1;
  names_.release_index();
  {
    std::vector<NameId> ordered = names_.ids_in_byte_order();
    std::vector<NameId> rank_of(ordered.size());
    walk.place_by_rank_.resize(ordered.size());
    for (std::size_t rank = 0; rank < ordered.size(); ++rank) {
      rank_of[ordered[rank]] = static_cast<NameId>(rank);
      walk.place_by_rank_[rank] = names_.place(ordered[rank]);
    }
    walk.keys_ = calls_.take_keys(rank_of, walk.rank_bits_);
  }
  radix_sort(walk.keys_, 2 * walk.rank_bits_);
  // The names live in the table's arena, which the walk takes along.
  walk.names_ = std::move(names_);
  *this = CalleeIndex();
  return walk;
}

bool PairWalk::next(std::string_view& callee, std::string_view& caller, bool& new_callee) {
  // Equal keys stand together: all but the first of them are passed over.
  while (at_ > 0 && at_ < keys_.size() && keys_[at_] == keys_[at_ - 1]) ++at_;
  if (at_ == keys_.size()) return false;
  std::size_t i = at_++;
  if (i + kFetchTableAhead < keys_.size()) common::prefetch(&place_by_rank_[keys_[i + kFetchTableAhead] & caller_mask_]);
  if (i + kFetchNameAhead < keys_.size()) {
    names_.prefetch_at(caller_of(keys_[i + kFetchNameAhead]));
    names_.prefetch_at(callee_of(keys_[i + kFetchNameAhead]));
  }
  new_callee = i == 0 || (keys_[i] >> rank_bits_) != (keys_[i - 1] >> rank_bits_);
  callee = names_.text_at(callee_of(keys_[i]));
  caller = names_.text_at(caller_of(keys_[i]));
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
