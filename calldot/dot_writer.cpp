#include "calldot/dot_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "common/name_order.h"
#include "common/parts.h"
#include "common/prefetch.h"

namespace calldot {

namespace {

// Writes the text between double quotes, with a backslash before each '"'
// and each '\\' written as `backslashes` of them, at to, which has room
// for `backslashes` times its size and two; gives where the quoted text
// ends. Runs without a special byte are copied whole.
char* quote_into(char* to, std::string_view text, std::size_t backslashes = 2) {
  *to++ = '"';
  const char* from = text.data();
  const char* end = from + text.size();
  for (;;) {
    const char* special = std::find_if(from, end, [](char c) { return c == '"' || c == '\\'; });
    std::memcpy(to, from, static_cast<std::size_t>(special - from));
    to += special - from;
    if (special == end) break;
    if (*special == '"') {
      *to++ = '\\';
      *to++ = '"';
    } else {
      to = std::fill_n(to, backslashes, '\\');
    }
    from = special + 1;
  }
  *to++ = '"';
  return to;
}

// Every name of the graph as the output writes it: between double quotes,
// escaped, one after the other in rank order. Slack after the last one lets
// a short name be copied with one fixed-size load.
class QuotedNames {
 public:
  static constexpr std::size_t kSlack = 32;
  // From this many names on, they are quoted in parts on threads of their own.
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::size_t kNamesForParts = 64;  // fuzzing builds: parts often
#else
  static constexpr std::size_t kNamesForParts = std::size_t{1} << 14;
#endif

  explicit QuotedNames(const CallGraph& graph);
  const char* data(Rank rank) const { return bytes_.data() + starts_[rank]; }
  void prefetch_start(Rank rank) const { common::prefetch(&starts_[rank]); }
  void prefetch_name(Rank rank) const { common::prefetch(data(rank)); }
  std::size_t size(Rank rank) const { return static_cast<std::size_t>(starts_[rank + 1] - starts_[rank]); }

 private:
  std::unique_ptr<char[]> bytes_storage_;
  std::span<char> bytes_;
  std::vector<std::uint32_t> starts_;  // the quoted names take less than 4 GiB
};

// The names are quoted in parts, each a range of ranks, at the same time:
// a first look at each part's bytes tells how long its quoted names are,
// and so where each part's begin.
QuotedNames::QuotedNames(const CallGraph& graph) {
  std::string_view all = graph.all_names();
  std::size_t count = graph.name_count();
  unsigned parts = common::part_count(count, kNamesForParts);
  auto first_rank = [&](unsigned part) { return static_cast<Rank>(common::part_begin(count, parts, part)); };
  auto end_rank = [&](unsigned part) { return first_rank(part + 1); };
  std::size_t part_start[common::kMostParts + 1] = {};
  common::run_parts(parts, [&](unsigned part) {
    std::size_t specials = 0;
    Rank end = end_rank(part);
    for (std::size_t at = graph.name_start(first_rank(part)); at < graph.name_start(end); ++at)
      specials += (all[at] == '"') + (all[at] == '\\');
    part_start[part + 1] = graph.name_start(end) - graph.name_start(first_rank(part)) + specials +
                           2 * (end - first_rank(part));
  });
  for (unsigned part = 0; part < parts; ++part) part_start[part + 1] += part_start[part];
  std::size_t total = part_start[parts];
  if (total > UINT32_MAX) throw std::bad_alloc();
  bytes_storage_ = std::make_unique_for_overwrite<char[]>(total + kSlack);
  bytes_ = {bytes_storage_.get(), total + kSlack};
  std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(total), bytes_.end(), '\0');
  starts_.resize(count + 1);
  common::run_parts(parts, [&](unsigned part) {
    char* to = bytes_.data() + part_start[part];
    for (Rank rank = first_rank(part); rank < end_rank(part); ++rank) {
      starts_[rank] = static_cast<std::uint32_t>(to - bytes_.data());
      to = quote_into(to, all.substr(graph.name_start(rank), graph.name_start(rank + 1) - graph.name_start(rank)));
    }
  });
  starts_[count] = static_cast<std::uint32_t>(total);
}

// Lines are put together straight in the buffer of the sink (the output,
// or a piece of it), in room taken a chunk at a time, so that a line costs
// a few copies and no calls.
template <typename Sink>
class LineWriter {
 public:
  LineWriter(Sink& out, const QuotedNames& names) : out_(out), names_(names) {}

  template <std::size_t N>
  void literal(const char (&text)[N]) {
    constexpr std::size_t n = N - 1;
    if (left() < n) renew();
    std::memcpy(to_, text, n);
    to_ += n;
  }
  void name(Rank rank) {
    std::size_t n = names_.size(rank);
    const char* from = names_.data(rank);
    if (left() < std::max(n, kBlock)) renew(std::max(n, kBlock));
    if (n <= kBlock) {
      std::memcpy(to_, from, kBlock);  // the slack after the last name covers the overrun
    } else {
      std::memcpy(to_, from, n);
    }
    to_ += n;
  }
  void prefetch_start(Rank rank) const { names_.prefetch_start(rank); }
  void prefetch_name(Rank rank) const { names_.prefetch_name(rank); }
  // Hands what was put together to the output; the room ends.
  void flush() {
    out_.commit(static_cast<std::size_t>(to_ - start_));
    start_ = to_ = end_ = nullptr;
  }

 private:
  static constexpr std::size_t kBlock = QuotedNames::kSlack;
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::size_t kChunk = 48;  // fuzzing builds: every way of filling the chunk is reached
#else
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
#endif
  static_assert(kChunk >= 16 + kBlock);

  std::size_t left() const { return static_cast<std::size_t>(end_ - to_); }
  void renew(std::size_t n = 0) {
    flush();
    std::size_t size = std::max(kChunk, n);
    start_ = to_ = out_.room(size);
    end_ = start_ + size;
  }

  Sink& out_;
  const QuotedNames& names_;
  char* start_ = nullptr;
  char* to_ = nullptr;
  char* end_ = nullptr;
};

void write_node(LineWriter<common::Output>& lines, const CallGraph& graph, Rank id) {
  lines.name(id);
  // A name that no definition line gives is a library function or one
  // whose source was not scanned.
  if (!graph.is_defined(id)) lines.literal(" [style=dashed]");
  lines.literal(";\n");
}

std::vector<FileId> files_in_byte_order(const CallGraph& graph) {
  std::vector<FileId> files(graph.file_count());
  for (FileId id = 0; id < files.size(); ++id) files[id] = id;
  std::sort(files.begin(), files.end(), [&](FileId a, FileId b) {
    return common::compare_names(graph.file_name(a), graph.file_name(b)) < 0;
  });
  return files;
}

// One subgraph per source file, in byte order of the file names, holding
// the drawn names whose first definition stood under that file line.
void write_clusters(common::Output& out, LineWriter<common::Output>& lines, const CallGraph& graph, const Selection& selection) {
  std::vector<std::vector<Rank>> members(graph.file_count());
  for (std::size_t i = 0; i < graph.home_count(); ++i) {
    CallGraph::Home home = graph.home(i);
    if (selection.drawn[home.name]) members[home.file].push_back(home.name);
  }
  std::size_t number = 0;
  for (FileId file : files_in_byte_order(graph)) {
    if (members[file].empty()) continue;
    out.write("\tsubgraph \"cluster_");
    out.write(std::to_string(++number));
    out.write("\" {\n\t\tlabel=");
    write_quoted(out, graph.file_name(file));
    out.write(";\n");
    for (Rank id : members[file]) {
      lines.literal("\t\t");
      write_node(lines, graph, id);
    }
    lines.flush();
    out.write("\t}\n");
  }
}

bool edge_drawn(const Edge& edge, const Selection& selection) {
  return selection.expanded[edge.caller] && selection.drawn[edge.callee];
}

bool all_text_utf8(const CallGraph& graph) {
  // Plain ASCII, the usual case, is told by one look at all the names.
  std::string_view all = graph.all_names();
  unsigned char high = 0;
  for (char c : all) high |= static_cast<unsigned char>(c);
  if (high & 0x80) {
    for (Rank id = 0; id < graph.name_count(); ++id)
      if (!is_utf8(graph.name(id))) return false;
  }
  return graph.file_names_utf8();
}

template <typename Sink>
void write_edges(LineWriter<Sink>& lines, const CallGraph& graph, const Selection& selection, std::size_t begin,
                 std::size_t end) {
  // The callees' names lie anywhere in the table: they are asked for some
  // edges ahead, first where they start, then their bytes.
  constexpr std::size_t kStartAhead = 2 * common::kPrefetchAhead;
  constexpr std::size_t kNameAhead = common::kPrefetchAhead;
  for (std::size_t i = begin; i < end; ++i) {
    if (i + kStartAhead < end) lines.prefetch_start(graph.callee(i + kStartAhead));
    if (i + kNameAhead < end) lines.prefetch_name(graph.callee(i + kNameAhead));
    Edge edge = graph.edge(i);
    if (!edge_drawn(edge, selection)) continue;
    lines.literal("\t");
    lines.name(edge.caller);
    lines.literal(" -> ");
    lines.name(edge.callee);
    lines.literal(";\n");
  }
}

// The edges are put together in pieces of this many, several at once.
#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kPieceEdges = 7;  // fuzzing builds: many pieces
#else
constexpr std::size_t kPieceEdges = std::size_t{1} << 13;
#endif

void write_edges(common::Output& out, LineWriter<common::Output>& lines, const QuotedNames& names,
                 const CallGraph& graph, const Selection& selection) {
  std::size_t count = graph.edge_count();
  if (count <= kPieceEdges) {
    write_edges(lines, graph, selection, 0, count);
    return;
  }
  lines.flush();
  common::write_in_parts(out, (count + kPieceEdges - 1) / kPieceEdges, [&](std::size_t piece, std::string& text) {
    common::PieceText sink(text);
    LineWriter<common::PieceText> piece_lines(sink, names);
    std::size_t begin = piece * kPieceEdges;
    write_edges(piece_lines, graph, selection, begin, std::min(begin + kPieceEdges, count));
    piece_lines.flush();
  });
}

}  // namespace

// The edges are counted in parts, a range each, on threads of their own.
GraphSize drawn_size(const CallGraph& graph, const Selection& selection) {
  GraphSize size;
  for (Rank id = 0; id < graph.name_count(); ++id) size.nodes += selection.drawn[id];
  std::size_t count = graph.edge_count();
  unsigned parts = common::part_count(count, kPieceEdges);
  std::size_t edges[common::kMostParts] = {};
  common::run_parts(parts, [&](unsigned part) {
    std::size_t drawn = 0, end = common::part_begin(count, parts, part + 1);
    for (std::size_t i = common::part_begin(count, parts, part); i < end; ++i) drawn += edge_drawn(graph.edge(i), selection);
    edges[part] = drawn;
  });
  for (unsigned part = 0; part < parts; ++part) size.edges += edges[part];
  return size;
}

bool is_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The length of the sequence, and the range its second byte must lie
    // in, which rules out overlong forms, surrogates and values past U+10FFFF.
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - at < length) return false;
    unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return false;
    for (std::size_t i = 2; i < length; ++i)
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    at += length;
  }
  return true;
}

void write_quoted(common::Output& out, std::string_view text) {
  std::size_t most = 2 * text.size() + 2;
  char* start = out.room(most);
  out.commit(static_cast<std::size_t>(quote_into(start, text) - start));
}

void write_quoted_tooltip(common::Output& out, std::string_view text) {
  constexpr std::size_t kBackslashes = 4;
  std::size_t most = kBackslashes * text.size() + 2;
  char* start = out.room(most);
  out.commit(static_cast<std::size_t>(quote_into(start, text, kBackslashes) - start));
}

void write_dot(common::Output& out, const CallGraph& graph, const Selection& selection, bool clusters) {
  out.write(all_text_utf8(graph) ? "digraph calls {\n\tcharset=\"UTF-8\";\n\tnode [shape=box];\n"
                                 : "digraph calls {\n\tcharset=\"latin1\";\n\tnode [shape=box];\n");
  QuotedNames names(graph);
  LineWriter<common::Output> lines(out, names);
  if (clusters) write_clusters(out, lines, graph, selection);
  std::size_t next_home = 0;  // the names with a home go along with the ranks
  for (Rank id = 0; id < graph.name_count(); ++id) {
    bool has_home = next_home < graph.home_count() && graph.home(next_home).name == id;
    next_home += has_home;
    if (selection.drawn[id] && !(clusters && has_home)) {
      lines.literal("\t");
      write_node(lines, graph, id);
    }
  }
  write_edges(out, lines, names, graph, selection);
  lines.flush();
  out.write("}\n");
}

}  // namespace calldot
