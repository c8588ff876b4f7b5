#include "calledby/callee_index.h"

#include <algorithm>

#include "common/name_order.h"

namespace calledby {

namespace {

std::uint64_t pack(NameId high, NameId low) { return std::uint64_t{high} << 32 | low; }
NameId high_half(std::uint64_t pair) { return static_cast<NameId>(pair >> 32); }
NameId low_half(std::uint64_t pair) { return static_cast<NameId>(pair); }

}  // namespace

void CalleeIndex::add_def(std::string_view name) { cur_def_ = names_.intern(name); }

void CalleeIndex::add_call(std::string_view name) {
  if (cur_def_ == kNoCaller) return;
  std::uint64_t call = pack(names_.intern(name), cur_def_);
  // A body often calls one name several times in a row; one record will do.
  if (!calls_.empty() && calls_.back() == call) return;
  calls_.push_back(call);
}

// The rank of every name in byte order, by number.
std::vector<NameId> CalleeIndex::ranks_in_name_order() {
  std::vector<NameId> by_rank(names_.size());
  for (std::size_t id = 0; id < by_rank.size(); ++id) by_rank[id] = static_cast<NameId>(id);
  std::sort(by_rank.begin(), by_rank.end(), [this](NameId a, NameId b) {
    return common::compare_names(names_.name(a), names_.name(b)) < 0;
  });
  return by_rank;
}

void CalleeIndex::print_callees(common::Output& out) {
  std::vector<NameId> by_rank = ranks_in_name_order();
  {
    std::vector<NameId> rank_of(by_rank.size());
    for (std::size_t rank = 0; rank < by_rank.size(); ++rank) rank_of[by_rank[rank]] = static_cast<NameId>(rank);
    for (std::uint64_t& call : calls_) call = pack(rank_of[high_half(call)], rank_of[low_half(call)]);
  }
  std::sort(calls_.begin(), calls_.end());
  calls_.erase(std::unique(calls_.begin(), calls_.end()), calls_.end());

  const std::uint64_t* call = calls_.data();
  const std::uint64_t* end = call + calls_.size();
  while (call != end) {
    NameId callee = high_half(*call);
    const std::uint64_t* group_end = call;
    while (group_end != end && high_half(*group_end) == callee) ++group_end;
    out.write(names_.name(by_rank[callee]));
    out.put('\n');
    print_callers(out, by_rank, call, group_end);
    call = group_end;
  }
  calls_ = {};
  names_ = {};
  cur_def_ = kNoCaller;
}

void CalleeIndex::print_callers(common::Output& out, const std::vector<NameId>& by_rank, const std::uint64_t* begin,
                                const std::uint64_t* end) {
  for (const std::uint64_t* call = begin; call != end; ++call) {
    out.put('\t');
    out.write(names_.name(by_rank[low_half(*call)]));
    out.put('\n');
  }
}

}  // namespace calledby
