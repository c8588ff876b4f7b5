#include "filexref/report.h"

#include <algorithm>

namespace filexref {

namespace {

// Names of up to this many bytes get three column tabs, longer ones two.
constexpr std::size_t kShortNameLength = 7;

// How many names ahead the walk asks for their storage.
constexpr std::size_t kLookAhead = 16;

std::uint32_t high_half(std::uint64_t pair) { return static_cast<std::uint32_t>(pair >> 32); }
std::uint32_t low_half(std::uint64_t pair) { return static_cast<std::uint32_t>(pair); }
std::uint64_t make_pair(std::uint32_t high, std::uint32_t low) { return static_cast<std::uint64_t>(high) << 32 | low; }

// rank[id] is the place of id in order.
std::vector<std::uint32_t> ranks_of(const std::vector<std::uint32_t>& order) {
  std::vector<std::uint32_t> rank(order.size());
  for (std::uint32_t place = 0; place < order.size(); ++place) rank[order[place]] = place;
  return rank;
}

// The further files as (name's place in the report, file's place in byte
// order), sorted.
std::vector<std::uint64_t> further_files_in_order(std::vector<std::uint64_t> pairs,
                                                  const std::vector<std::uint32_t>& name_order,
                                                  const std::vector<std::uint32_t>& file_rank) {
  if (pairs.empty()) return pairs;
  std::vector<std::uint32_t> name_rank = ranks_of(name_order);
  for (std::uint64_t& pair : pairs) pair = make_pair(name_rank[high_half(pair)], file_rank[low_half(pair)]);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

ReportWalk::ReportWalk(NameIndex& index)
    : index_(index), names_(index.names()), file_names_(index.file_names()) {
  std::vector<std::uint64_t> further = index.finish_reading();
  name_order_ = names_.ids_in_byte_order();
  file_order_ = file_names_.ids_in_byte_order();
  file_rank_ = ranks_of(file_order_);
  further_ = further_files_in_order(std::move(further), name_order_, file_rank_);
}

bool ReportWalk::next_name(std::string_view& name) {
  // Files of the name before that were not asked for are passed over.
  while (next_further_ < further_.size() && high_half(further_[next_further_]) < next_place_) ++next_further_;
  if (next_place_ == name_order_.size()) return false;
  std::size_t place = next_place_++;
  // The names come in an order of their own, so their storage is fetched
  // well ahead of its use.
  if (place + 2 * kLookAhead < name_order_.size()) index_.prefetch_name(name_order_[place + 2 * kLookAhead]);
  if (place + kLookAhead < name_order_.size()) names_.prefetch_text(name_order_[place + kLookAhead]);
  std::uint32_t id = name_order_[place];
  std::uint32_t first = index_.first_file(id);
  first_pending_ = first != NameTable::kNoName;
  first_rank_ = first_pending_ ? file_rank_[first] : 0;
  name = names_.text(id);
  return true;
}

bool ReportWalk::next_file(std::string_view& file) {
  std::uint32_t place = static_cast<std::uint32_t>(next_place_ - 1);
  if (next_further_ < further_.size() && high_half(further_[next_further_]) == place) {
    std::uint32_t rank = low_half(further_[next_further_]);
    if (first_pending_ && first_rank_ < rank) {
      first_pending_ = false;
      file = file_text(first_rank_);
      return true;
    }
    ++next_further_;
    file = file_text(rank);
    return true;
  }
  if (!first_pending_) return false;
  first_pending_ = false;
  file = file_text(first_rank_);
  return true;
}

void print_names(NameIndex& index, common::Output& out) {
  ReportWalk walk(index);
  std::string_view name, file;
  while (walk.next_name(name)) {
    out.put('\n');
    out.write(name);
    out.write(name.size() <= kShortNameLength ? "\t\t\t" : "\t\t");
    // Files come in ascending byte order, one blank between two of them.
    for (bool first = true; walk.next_file(file); first = false) {
      if (!first) out.put(' ');
      out.write(file);
    }
  }
}

}  // namespace filexref
