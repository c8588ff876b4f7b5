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

void CalleeIndex::print_callees(common::Output& out) {
  std::vector<common::NameTable::Place> place_by_rank;
  std::vector<std::uint64_t> keys;
  unsigned rank_bits = static_cast<unsigned>(std::bit_width(names_.size()));
  names_.release_index();
  {
    std::vector<NameId> ordered = names_.ids_in_byte_order();
    std::vector<NameId> rank_of(ordered.size());
    place_by_rank.resize(ordered.size());
    for (std::size_t rank = 0; rank < ordered.size(); ++rank) {
      rank_of[ordered[rank]] = static_cast<NameId>(rank);
      place_by_rank[rank] = names_.place(ordered[rank]);
    }
    keys = calls_.take_keys(rank_of, rank_bits);
  }
  radix_sort(keys, 2 * rank_bits);

  std::uint64_t caller_mask = (std::uint64_t{1} << rank_bits) - 1;
  auto callee_of = [&](std::uint64_t key) { return place_by_rank[key >> rank_bits]; };
  auto caller_of = [&](std::uint64_t key) { return place_by_rank[key & caller_mask]; };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + kFetchTableAhead < keys.size()) common::prefetch(&place_by_rank[keys[i + kFetchTableAhead] & caller_mask]);
    if (i + kFetchNameAhead < keys.size()) {
      names_.prefetch_at(caller_of(keys[i + kFetchNameAhead]));
      names_.prefetch_at(callee_of(keys[i + kFetchNameAhead]));
    }
    if (i > 0 && keys[i] == keys[i - 1]) continue;
    if (i == 0 || (keys[i] >> rank_bits) != (keys[i - 1] >> rank_bits)) {
      out.write(names_.text_at(callee_of(keys[i])));
      out.put('\n');
    }
    out.put('\t');
    out.write(names_.text_at(caller_of(keys[i])));
    out.put('\n');
  }
  *this = CalleeIndex();
}

}  // namespace calledby
