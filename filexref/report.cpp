#include "filexref/report.h"

#include <algorithm>
#include <string_view>

namespace filexref {

namespace {

// Names of up to this many bytes get three column tabs, longer ones two.
constexpr std::size_t kShortNameLength = 7;

// How many names ahead the report loop asks for their storage.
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
// order), sorted: the files of each name come together and in order.
std::vector<std::uint64_t> further_files_in_order(std::vector<std::uint64_t> pairs,
                                                  const std::vector<std::uint32_t>& name_order,
                                                  const std::vector<std::uint32_t>& file_rank) {
  if (pairs.empty()) return pairs;
  std::vector<std::uint32_t> name_rank = ranks_of(name_order);
  for (std::uint64_t& pair : pairs) pair = make_pair(name_rank[high_half(pair)], file_rank[low_half(pair)]);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

class EntryWriter {
 public:
  EntryWriter(const NameTable& file_names, const std::vector<std::uint32_t>& file_order, common::Output& out)
      : file_names_(file_names), file_order_(file_order), out_(out) {}

  void begin(std::string_view name) {
    out_.put('\n');
    out_.write(name);
    out_.write(name.size() <= kShortNameLength ? "\t\t\t" : "\t\t");
    files_written_ = 0;
  }

  // Files come in ascending byte order, one blank between two of them.
  void file(std::uint32_t file_rank) {
    if (files_written_++ > 0) out_.put(' ');
    out_.write(file_names_.text(file_order_[file_rank]));
  }

 private:
  const NameTable& file_names_;
  const std::vector<std::uint32_t>& file_order_;
  common::Output& out_;
  std::size_t files_written_ = 0;
};

}  // namespace

void print_names(NameIndex& index, common::Output& out) {
  std::vector<std::uint64_t> further = index.finish_reading();
  const NameTable& names = index.names();
  std::vector<std::uint32_t> name_order = names.ids_in_byte_order();
  std::vector<std::uint32_t> file_order = index.file_names().ids_in_byte_order();
  std::vector<std::uint32_t> file_rank = ranks_of(file_order);
  further = further_files_in_order(std::move(further), name_order, file_rank);

  EntryWriter writer(index.file_names(), file_order, out);
  std::size_t next = 0;
  for (std::uint32_t place = 0; place < name_order.size(); ++place) {
    // The names come in an order of their own, so their storage is fetched
    // well ahead of its use.
    if (place + 2 * kLookAhead < name_order.size()) index.prefetch_name(name_order[place + 2 * kLookAhead]);
    if (place + kLookAhead < name_order.size()) names.prefetch_text(name_order[place + kLookAhead]);
    std::uint32_t name = name_order[place];
    writer.begin(names.text(name));
    // The first file joins the further ones, which are already in order.
    bool first_pending = index.first_file(name) != NameTable::kNoName;
    std::uint32_t first_rank = first_pending ? file_rank[index.first_file(name)] : 0;
    for (; next < further.size() && high_half(further[next]) == place; ++next) {
      std::uint32_t rank = low_half(further[next]);
      if (first_pending && first_rank < rank) {
        writer.file(first_rank);
        first_pending = false;
      }
      writer.file(rank);
    }
    if (first_pending) writer.file(first_rank);
  }
}

}  // namespace filexref
