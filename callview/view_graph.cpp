#include "callview/view_graph.h"

#include <algorithm>
#include <bit>
#include <new>

#include "common/line_piece.h"
#include "common/radix_sort.h"

namespace callview {

void ViewBuilder::add_note(std::string_view name, std::string_view text) {
  common::NameId id = note_names_.intern(name);
  if (id == note_texts_.size()) note_texts_.emplace_back();
  note_texts_[id].assign(text);
}

void ViewBuilder::add_lines(std::span<const call_list::Line> lines) {
  using call_list::Line;
  auto wanted = [](const Line& line) { return line.kind != Line::kFile; };
  call_list::intern_names(names_, lines, wanted, [this](const Line& line, common::NameId id) {
    if (id != common::NameTable::kNoName && id == states_.size()) {
      states_.emplace_back();
      defined_.push_back(false);
    }
    switch (line.kind) {
      case Line::kFile: current_file_ = files_.intern(line.text()); break;
      case Line::kDefinition:
        current_caller_ = id;
        bodies_.start([this] {
          for (auto& state : states_) state.body = 0;
        });
        defined_[id] = true;
        if (current_file_ != common::NameTable::kNoName) definitions_.add(id, current_file_);
        break;
      case Line::kCall: {
        if (current_caller_ == common::NameTable::kNoName) break;
        NameState& state = states_[id];
        if (state.body == bodies_.current() && call_lines_[state.call] < kMostLines) {
          ++call_lines_[state.call];
          break;
        }
        state.body = bodies_.current();
        state.call = static_cast<std::uint32_t>(calls_.size());
        if (calls_.size() == UINT32_MAX) throw std::bad_alloc();
        calls_.push_back(std::uint64_t{current_caller_} << 32 | id);
        call_lines_.push_back(1);
        break;
      }
    }
  });
}

ViewGraph ViewBuilder::finish() {
  ViewGraph graph;
  common::NameTable::ByteOrder order = names_.byte_order();
  std::size_t count = order.ids.size();
  graph.name_starts_.reserve(count + 1);
  graph.name_starts_.push_back(0);
  graph.defined_.resize(count);
  std::size_t name_bytes = 0;
  for (common::NameId id = 0; id < count; ++id) name_bytes += names_.text(id).size();
  graph.name_bytes_.reserve(name_bytes);
  for (Rank rank = 0; rank < count; ++rank) {
    common::NameId id = order.ids[rank];
    graph.name_bytes_.append(names_.text(id));
    graph.name_starts_.push_back(graph.name_bytes_.size());
    graph.defined_[rank] = defined_[id];
  }

  // Notes of the names that lines hold, by rank.
  for (common::NameId note = 0; note < note_texts_.size(); ++note) {
    common::NameId id = names_.find(note_names_.text(note));
    if (id == common::NameTable::kNoName) continue;
    graph.notes_.push_back({order.ranks[id], std::move(note_texts_[note])});
  }
  std::sort(graph.notes_.begin(), graph.notes_.end(),
            [](const ViewGraph::Note& a, const ViewGraph::Note& b) { return a.rank < b.rank; });
  names_ = common::NameTable();
  defined_ = {};

  // Files in byte order, and each name's files in that order.
  common::NameTable::ByteOrder file_order = files_.byte_order();
  for (common::NameId id : file_order.ids) graph.file_names_.emplace_back(files_.text(id));
  common::RankedPairs definitions = definitions_.take_ranked(order.ranks, file_order.ranks);
  graph.first_file_.assign(count + 1, 0);
  graph.name_files_.resize(definitions.size());
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    ++graph.first_file_[definitions.first(i) + 1];
    graph.name_files_[i] = definitions.second(i);
  }
  for (std::size_t i = 1; i <= count; ++i) graph.first_file_[i] += graph.first_file_[i - 1];

  // Every entry as (caller rank, callee rank, call lines - 1) in one key,
  // sorted; entries of one pair in a row are one edge, and their call lines
  // add up. When a count needs more bits than the key has left, the entry
  // is split into several of the largest count that fits.
  unsigned bits = count > 1 ? static_cast<unsigned>(std::bit_width(count - 1)) : 1;
  std::uint32_t most = 1;
  for (std::uint32_t lines : call_lines_) most = std::max(most, lines);
  unsigned count_bits = std::min(static_cast<unsigned>(std::bit_width(most - 1)), 64 - 2 * bits);
  std::uint64_t largest = std::uint64_t{1} << count_bits;
  for (std::size_t i = 0, entries = calls_.size(); i < entries; ++i) {
    std::uint64_t pair = std::uint64_t{order.ranks[calls_[i] >> 32]} << bits | order.ranks[calls_[i] & UINT32_MAX];
    std::uint64_t lines = call_lines_[i];
    for (; lines > largest; lines -= largest) calls_.push_back(pair << count_bits | (largest - 1));
    calls_[i] = pair << count_bits | (lines - 1);
  }
  order = {};
  call_lines_ = {};
  states_ = {};
  common::radix_sort(calls_, 2 * bits + count_bits);
  graph.first_callee_.assign(count + 1, 0);
  std::uint64_t callee_mask = (std::uint64_t{1} << bits) - 1, lines_mask = largest - 1;
  for (std::size_t i = 0; i < calls_.size();) {
    std::uint64_t pair = calls_[i] >> count_bits, lines = 0;
    for (; i < calls_.size() && calls_[i] >> count_bits == pair; ++i) lines += (calls_[i] & lines_mask) + 1;
    ++graph.first_callee_[(pair >> bits) + 1];
    graph.callees_.push_back(static_cast<Rank>(pair & callee_mask));
    graph.counts_.push_back(lines);
  }
  calls_ = {};
  for (std::size_t i = 1; i <= count; ++i) graph.first_callee_[i] += graph.first_callee_[i - 1];
  return graph;
}

void read_call_list(common::TextStream& in, ViewBuilder& builder) {
  call_list::read(in, {.piece_length = common::kPieceLength}, builder);
}

}  // namespace callview
