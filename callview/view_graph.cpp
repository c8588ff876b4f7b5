#include "callview/view_graph.h"

#include <algorithm>
#include <bit>

#include "common/line_piece.h"
#include "common/notes_file.h"
#include "common/radix_sort.h"

namespace callview {

void ViewBuilder::add_note(std::string_view name, std::string_view text) {
  common::NameId id = note_names_.intern(name);
  if (id == note_texts_.size()) note_texts_.emplace_back();
  note_texts_[id].assign(text);
}

void ViewBuilder::read_notes(common::TextStream& in) {
  common::PieceReader<common::kShortPieceLength> pieces;
  common::read_note_lines(in, pieces, [this](std::string_view name, std::string_view text) { add_note(name, text); });
}

void ViewBuilder::add_lines(std::span<const call_list::Line> lines) {
  using call_list::Line;
  auto wanted = [](const Line& line) { return line.kind != Line::kFile; };
  call_list::intern_names(names_, lines, wanted, [this](const Line& line, common::NameId id) {
    if (id != common::NameTable::kNoName && id == defined_.size()) defined_.push_back(false);
    switch (line.kind) {
      case Line::kFile: current_file_ = files_.intern(line.text); break;
      case Line::kDefinition:
        current_caller_ = id;
        defined_[id] = true;
        if (current_file_ != common::NameTable::kNoName) definitions_.add(id, current_file_);
        break;
      case Line::kCall:
        if (current_caller_ != common::NameTable::kNoName) calls_.push_back(std::uint64_t{current_caller_} << 32 | id);
        break;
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
    graph.note_texts_.push_back(std::move(note_texts_[note]));
    graph.notes_.push_back({order.ranks[id], {}});
  }
  for (std::size_t i = 0; i < graph.notes_.size(); ++i) graph.notes_[i].text = graph.note_texts_[i];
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

  // Every call line as (caller rank, callee rank), sorted; equal pairs in a
  // row are one edge and their number is its count.
  unsigned bits = count > 1 ? static_cast<unsigned>(std::bit_width(count - 1)) : 1;
  for (std::uint64_t& call : calls_)
    call = std::uint64_t{order.ranks[call >> 32]} << bits | order.ranks[call & UINT32_MAX];
  order = {};
  common::radix_sort(calls_, 2 * bits);
  graph.first_callee_.assign(count + 1, 0);
  for (std::size_t i = 0; i < calls_.size();) {
    std::size_t j = i + 1;
    while (j < calls_.size() && calls_[j] == calls_[i]) ++j;
    ++graph.first_callee_[(calls_[i] >> bits) + 1];
    graph.callees_.push_back(static_cast<Rank>(calls_[i] & ((std::uint64_t{1} << bits) - 1)));
    graph.counts_.push_back(j - i);
    i = j;
  }
  calls_ = {};
  for (std::size_t i = 1; i <= count; ++i) graph.first_callee_[i] += graph.first_callee_[i - 1];
  return graph;
}

void read_call_list(common::TextStream& in, ViewBuilder& builder) {
  call_list::read(in, {.piece_length = common::kPieceLength}, builder);
}

}  // namespace callview
