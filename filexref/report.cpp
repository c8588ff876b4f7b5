#include "filexref/report.h"

#include "common/prefetch.h"

namespace filexref {

namespace {

// Names of up to this many bytes get three column tabs, longer ones two.
constexpr std::size_t kShortNameLength = 7;

// How many names ahead the walk asks for their storage.
constexpr std::size_t kLookAhead = common::kPrefetchAhead;

}  // namespace

ReportWalk::ReportWalk(NameIndex& index)
    : index_(index), names_(index.names()), file_names_(index.file_names()) {
  common::PairList further = index.finish_reading();
  NameTable::ByteOrder name_order = names_.byte_order();
  NameTable::ByteOrder file_order = file_names_.byte_order();
  further_ = further.take_ranked(name_order.ranks, file_order.ranks);
  name_order_ = std::move(name_order.ids);
  file_order_ = std::move(file_order.ids);
  file_rank_ = std::move(file_order.ranks);
}

bool ReportWalk::next_name(std::string_view& name) {
  // Files of the name before that were not asked for are passed over.
  while (next_further_ < further_.size() && further_.first(next_further_) < next_place_) ++next_further_;
  if (next_place_ == name_order_.size()) return false;
  std::size_t place = next_place_++;
  // The names come in an order of their own, so their storage is fetched
  // well ahead of its use: first what the index keeps, then the text.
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
  if (next_further_ < further_.size() && further_.first(next_further_) == place) {
    std::uint32_t rank = further_.second(next_further_);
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
