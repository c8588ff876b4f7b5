/*
 * Collects call lines into compact per-body entries, then sorts them once into the read-only
 * graph. add_lines numbers names in the order met and passes each call under a definition to
 * add_call, which adds up repeats within the current body. finish replaces those numbers by ranks
 * in byte order, packs each entry into a 64-bit key, sorts the keys and sums equal pairs into
 * edges. The current caller and file live in the builder between calls, so input must arrive in
 * order, and finish comes last because it empties the builder.
 */
#include "callview/view_graph.h"

#include <algorithm>
#include <bit>
#include <new>

#include "common/line_piece.h"
#include "common/radix_sort.h"
#include "common/storage.h"

namespace callview {

// A rank without items gets the start of the next owner, so its range is empty. With owners 2 and
// 5 holding 3 and 1 items, firsts_ is 0, 3, 4: start(2) is 0, start(3) and start(5) are 3,
// start(6) is 4. Though const, this writes hint_, so one graph must not be read by several threads
// at once.
std::size_t ViewGraph::SparseStarts::start(Rank rank) const {
  // The first owner at or past rank: where it was found last, the one
  // after, or else by search.
  auto fits = [&](std::size_t i) {
    return i <= owners_.size() && (i == 0 || owners_[i - 1] < rank) && (i == owners_.size() || owners_[i] >= rank);
  };
  if (!fits(hint_)) {
    // Going from rank to rank + 1 passes at most one owner, so a walk in ascending order never
    // needs the search.
    if (fits(hint_ + 1)) {
      ++hint_;
    } else {
      hint_ = static_cast<std::size_t>(std::lower_bound(owners_.begin(), owners_.end(), rank) - owners_.begin());
    }
  }
  return firsts_[hint_];
}

std::uint64_t ViewGraph::call_lines(std::size_t edge) const {
  if (counts_[edge] != kLargeCount) return counts_[edge];
  // The search relies on finish adding a large count for every edge marked kLargeCount, in edge
  // order; the entry is therefore there to be found.
  auto large = std::lower_bound(large_counts_.begin(), large_counts_.end(), edge,
                                [](const LargeCount& count, std::size_t e) { return count.edge < e; });
  return large->lines;
}

void ViewGraph::Texts::take(const common::NameTable& table, const std::vector<common::NameTable::Place>& order) {
  std::size_t total = 0;
  for (common::NameTable::Place place : order) total += table.text_at(place).size();
  bytes_.reserve(total);
  starts_.reserve(order.size() + 1);
  // One start more than there are texts: text i ends where text i + 1 begins, and the last ends at
  // the final entry.
  starts_.push_back(0);
  for (common::NameTable::Place place : order) {
    bytes_.append(table.text_at(place));
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  }
}

void ViewBuilder::add_note(std::string_view name, std::string_view text) {
  // Note names have a table of their own, so a note alone does not make its name part of the
  // graph.
  common::NameId id = note_names_.intern(name);
  if (id == note_texts_.size()) note_texts_.emplace_back();
  note_texts_[id].assign(text);
}

void ViewBuilder::add_call(common::NameId callee) {
  std::size_t held = callees_.size() - body_first_;
  if (held <= kSearchedEntries) {
    for (std::size_t i = body_first_; i < callees_.size(); ++i) {
      // A full entry is passed over and a new one begun: 300 calls of one name in a small body
      // become entries of 255 and 45.
      if (callees_[i] == callee && call_lines_[i] < kMostLines) {
        ++call_lines_[i];
        return;
      }
    }
  } else if (held >= next_merge_) {
    merge_body();
    // If 3000 entries are left, the next merge waits for 6000; if 1000 are left, for 4096.
    // Doubling keeps the cost of the sorts in proportion to the calls added.
    next_merge_ = std::max(kFirstMerge, 2 * (callees_.size() - body_first_));
  }
  if (callees_.size() >= UINT32_MAX) throw std::bad_alloc();
  // A body is recorded with its first entry, so definitions that call nothing take no room here. A
  // recorded body has at least one entry, hence the next body's body_first_ is larger than its
  // first.
  if (bodies_.empty() || bodies_.back().first < body_first_) bodies_.push_back({current_caller_, body_first_});
  callees_.push_back(callee);
  call_lines_.push_back(1);
}

void ViewBuilder::merge_body() {
  std::vector<std::uint64_t> entries(callees_.size() - body_first_);
  for (std::size_t i = 0; i < entries.size(); ++i)
    entries[i] = std::uint64_t{callees_[body_first_ + i]} << 8 | call_lines_[body_first_ + i];
  std::sort(entries.begin(), entries.end());
  std::size_t kept = body_first_;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto callee = static_cast<common::NameId>(entries[i] >> 8);
    auto lines = static_cast<std::uint32_t>(entries[i] & 0xFF);
    // Entries of one callee are now neighbours and are joined while the sum fits in a byte: 100
    // and 100 become 200, but 100 and 200 stay apart until finish adds them up.
    if (kept > body_first_ && callees_[kept - 1] == callee && call_lines_[kept - 1] + lines <= kMostLines) {
      call_lines_[kept - 1] = static_cast<std::uint8_t>(call_lines_[kept - 1] + lines);
      continue;
    }
    callees_[kept] = callee;
    call_lines_[kept] = static_cast<std::uint8_t>(lines);
    ++kept;
  }
  callees_.resize(kept);
  call_lines_.resize(kept);
}

void ViewBuilder::add_lines(std::span<const call_list::Line> lines) {
  using call_list::Line;
  auto wanted = [](const Line& line) { return line.kind != Line::kFile; };
  call_list::intern_names(names_, lines, wanted, [this](const Line& line, common::NameId id) {
    // Keeps defined_ as long as the name table: a new name gets the next id, which is the size of
    // defined_ at that moment.
    if (id != common::NameTable::kNoName && id == defined_.size()) defined_.push_back(false);
    switch (line.kind) {
      case Line::kFile: current_file_ = files_.intern(line.text()); break;
      case Line::kDefinition:
        // Each definition line opens a new body, even for a name defined before; finish joins the
        // bodies of one caller.
        current_caller_ = id;
        body_first_ = static_cast<std::uint32_t>(callees_.size());
        next_merge_ = kFirstMerge;
        defined_[id] = true;
        if (current_file_ != common::NameTable::kNoName) definitions_.add(id, current_file_);
        break;
      case Line::kCall:
        if (current_caller_ != common::NameTable::kNoName) add_call(id);
        break;
    }
  });
}

// Each structure is freed as soon as the next no longer needs it, so that
// no two large ones that could be apart are held at once.
ViewGraph ViewBuilder::finish() {
  ViewGraph graph;
  // The names that notes are for, while the index is there.
  std::vector<std::pair<common::NameId, common::NameId>> noted;  // (name, note)
  // Must run before names_ loses its index, which the lookup needs. Notes for names that no call
  // or definition line holds are dropped.
  for (common::NameId note = 0; note < note_texts_.size(); ++note) {
    common::NameId id = names_.find(note_names_.text(note));
    if (id != common::NameTable::kNoName) noted.emplace_back(id, note);
  }
  note_names_ = common::NameTable();
  names_.release_index();

  // Names in byte order, and the rank of each id.
  std::vector<Rank> ranks;
  {
    std::vector<common::NameTable::Place> places = names_.places_in_byte_order();
    ranks.resize(places.size());
    graph.defined_.resize(places.size());
    for (Rank rank = 0; rank < places.size(); ++rank) {
      common::NameId id = names_.id_at(places[rank]);
      ranks[id] = rank;
      graph.defined_[rank] = defined_[id];
    }
    graph.names_.take(names_, places);
  }
  names_ = common::NameTable();
  common::release(defined_);
  const std::size_t count = ranks.size();

  for (const auto& [id, note] : noted) graph.notes_.push_back({ranks[id], std::move(note_texts_[note])});
  common::release(note_texts_);
  // Written out as gaps between ranks, notes must ascend; no two share a rank, as each name has
  // one note at most.
  std::sort(graph.notes_.begin(), graph.notes_.end(),
            [](const ViewGraph::Note& a, const ViewGraph::Note& b) { return a.rank < b.rank; });

  // Files in byte order, and each name's files in that order.
  {
    files_.release_index();
    std::vector<Rank> file_ranks;
    {
      std::vector<common::NameTable::Place> places = files_.places_in_byte_order();
      file_ranks.resize(places.size());
      for (Rank rank = 0; rank < places.size(); ++rank) file_ranks[files_.id_at(places[rank])] = rank;
      graph.file_names_.take(files_, places);
    }
    files_ = common::NameTable();
    common::RankedPairs definitions = definitions_.take_ranked(ranks, file_ranks);
    graph.name_files_.resize(definitions.size());
    std::size_t owners = 0;
    for (std::size_t i = 0; i < definitions.size(); ++i) {
      graph.name_files_[i] = definitions.second(i);
      // Counts the places where the name changes, so that first_file_ is reserved at its exact
      // size.
      owners += i == 0 || definitions.first(i) != definitions.first(i - 1);
    }
    graph.first_file_.reserve(owners);
    for (std::size_t i = 0, end; i < definitions.size(); i = end) {
      for (end = i + 1; end < definitions.size() && definitions.first(end) == definitions.first(i);) ++end;
      graph.first_file_.add(definitions.first(i), static_cast<std::uint32_t>(end - i));
    }
  }

  // Every entry as (caller rank, callee rank, call lines - 1) in one key,
  // sorted; entries of one pair in a row are one edge, and their call lines
  // add up. When a count needs more bits than the key has left, the entry
  // is split into several of the largest count that fits.
  unsigned bits = count > 1 ? static_cast<unsigned>(std::bit_width(count - 1)) : 1;
  std::uint32_t most = 1;
  for (std::uint8_t lines : call_lines_) most = std::max<std::uint32_t>(most, lines);
  // With 1000 names a rank takes 10 bits; if the largest entry holds 255 lines, the key is 10 + 10
  // + 8 bits. With 30-bit ranks only 4 bits are left, so largest is 16 and an entry of 40 lines
  // becomes three keys of 16, 16 and 8.
  unsigned count_bits = std::min(static_cast<unsigned>(std::bit_width(most - 1)), 64 - 2 * bits);
  std::uint64_t largest = std::uint64_t{1} << count_bits;
  std::vector<std::uint64_t> keys;
  keys.reserve(callees_.size());
  for (std::size_t b = 0; b < bodies_.size(); ++b) {
    std::uint64_t caller = std::uint64_t{ranks[bodies_[b].caller]} << bits;
    // Bodies lie one after the other in callees_, so each ends where the next recorded one begins.
    std::size_t end = b + 1 < bodies_.size() ? bodies_[b + 1].first : callees_.size();
    for (std::size_t e = bodies_[b].first; e < end; ++e) {
      std::uint64_t pair = caller | ranks[callees_[e]];
      std::uint64_t lines = call_lines_[e];
      for (; lines > largest; lines -= largest) keys.push_back(pair << count_bits | (largest - 1));
      keys.push_back(pair << count_bits | (lines - 1));
    }
  }
  common::release(ranks);
  common::release(callees_);
  common::release(call_lines_);
  common::release(bodies_);
  common::radix_sort(keys, 2 * bits + count_bits);

  // The edges, counted first so that each list is made at its size.
  std::uint64_t callee_mask = (std::uint64_t{1} << bits) - 1, lines_mask = largest - 1;
  std::size_t edges = 0, callers = 0;
  // Compares keys without their count bits, so this finds the same pairs and callers as the loop
  // that builds the edges.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && keys[i] >> count_bits == keys[i - 1] >> count_bits) continue;
    ++edges;
    callers += i == 0 || keys[i] >> count_bits >> bits != keys[i - 1] >> count_bits >> bits;
  }
  graph.callees_.reserve(edges);
  graph.counts_.reserve(edges);
  graph.first_callee_.reserve(callers);
  for (std::size_t i = 0; i < keys.size();) {
    std::uint64_t caller = keys[i] >> count_bits >> bits;
    std::uint32_t callees = 0;
    for (; i < keys.size() && keys[i] >> count_bits >> bits == caller; ++callees) {
      std::uint64_t pair = keys[i] >> count_bits, lines = 0;
      // The + 1 undoes the - 1 of packing. Split entries, full entries and separate bodies of one
      // caller all meet here.
      for (; i < keys.size() && keys[i] >> count_bits == pair; ++i) lines += (keys[i] & lines_mask) + 1;
      // A count equal to the marker goes to the list too, or it could not be told from a large
      // one. The edge number is the size of callees_ before its callee is added.
      if (lines >= ViewGraph::kLargeCount) {
        graph.large_counts_.push_back({static_cast<std::uint32_t>(graph.callees_.size()), lines});
        lines = ViewGraph::kLargeCount;
      }
      graph.callees_.push_back(static_cast<Rank>(pair & callee_mask));
      graph.counts_.push_back(static_cast<std::uint32_t>(lines));
    }
    graph.first_callee_.add(static_cast<Rank>(caller), callees);
  }
  return graph;
}

// Several lists may be read into one builder before finish; the last caller and file of one carry
// over into the next.
void read_call_list(common::TextStream& in, ViewBuilder& builder) {
  call_list::read(in, {.piece_length = common::kPieceLength}, builder);
}

}  // namespace callview
