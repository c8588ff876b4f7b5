#include "calldot/dot_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "common/name_order.h"
#include "common/prefetch.h"

namespace calldot {

namespace {

// Every name of the graph as the output writes it: between double quotes,
// escaped, one after the other in rank order. Slack after the last one lets
// a short name be copied with one fixed-size load.
class QuotedNames {
 public:
  static constexpr std::size_t kSlack = 32;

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

QuotedNames::QuotedNames(const CallGraph& graph) {
  std::string_view all = graph.all_names();
  std::size_t count = graph.name_count();
  // One look at all the bytes tells how long the quoted names are, and
  // whether any needs escapes at all.
  std::size_t specials = 0;
  for (char c : all) specials += (c == '"') | (c == '\\');
  std::size_t total = all.size() + specials + 2 * count;
  if (total > UINT32_MAX) throw std::bad_alloc();
  bytes_storage_ = std::make_unique_for_overwrite<char[]>(total + kSlack);
  bytes_ = {bytes_storage_.get(), total + kSlack};
  std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(total), bytes_.end(), '\0');
  starts_.resize(count + 1);
  char* to = bytes_.data();
  for (Rank rank = 0; rank < count; ++rank) {
    starts_[rank] = static_cast<std::uint32_t>(to - bytes_.data());
    const char* from = all.data() + graph.name_start(rank);
    const char* end = all.data() + graph.name_start(rank + 1);
    *to++ = '"';
    if (specials == 0) {
      std::memcpy(to, from, static_cast<std::size_t>(end - from));
      to += end - from;
    } else {
      for (; from != end; ++from) {
        if (*from == '"' || *from == '\\') *to++ = '\\';
        *to++ = *from;
      }
    }
    *to++ = '"';
  }
  starts_[count] = static_cast<std::uint32_t>(total);
}

// Lines are put together in a buffer of its own and handed to the output a
// chunk at a time, so that a line costs a few copies and no calls.
class LineWriter {
 public:
  LineWriter(common::Output& out, const QuotedNames& names)
      : out_(out), names_(names), buffer_(std::make_unique_for_overwrite<char[]>(kChunk)) {}

  template <std::size_t N>
  void literal(const char (&text)[N]) {
    constexpr std::size_t n = N - 1;
    if (kChunk - used_ < n) flush();
    std::memcpy(buffer_.get() + used_, text, n);
    used_ += n;
  }
  void name(Rank rank) {
    std::size_t n = names_.size(rank);
    const char* from = names_.data(rank);
    if (n <= kBlock && kChunk - used_ >= kBlock) {
      std::memcpy(buffer_.get() + used_, from, kBlock);  // the slack after the last name covers the overrun
      used_ += n;
      return;
    }
    if (kChunk - used_ < n) {
      flush();
      if (n > kChunk) {
        out_.write(from, n);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, from, n);
    used_ += n;
  }
  void prefetch_start(Rank rank) const { names_.prefetch_start(rank); }
  void prefetch_name(Rank rank) const { names_.prefetch_name(rank); }
  void flush() {
    out_.write(buffer_.get(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlock = QuotedNames::kSlack;
#ifdef CALLTOOLS_SMALL_BUFFERS
  static constexpr std::size_t kChunk = 48;  // fuzzing builds: every way of filling the chunk is reached
#else
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
#endif
  static_assert(kChunk >= 16 + kBlock);

  common::Output& out_;
  const QuotedNames& names_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

void write_node(LineWriter& lines, const CallGraph& graph, Rank id) {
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
void write_clusters(common::Output& out, LineWriter& lines, const CallGraph& graph, const Selection& selection) {
  std::vector<std::vector<Rank>> members(graph.file_count());
  for (Rank id = 0; id < graph.name_count(); ++id) {
    FileId file = graph.home_file(id);
    if (selection.drawn[id] && file != kNoFile) members[file].push_back(id);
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
  for (FileId file = 0; file < graph.file_count(); ++file)
    if (!is_utf8(graph.file_name(file))) return false;
  return true;
}

void write_edges(LineWriter& lines, const CallGraph& graph, const Selection& selection) {
  // The callees' names lie anywhere in the table: they are asked for some
  // edges ahead, first where they start, then their bytes.
  constexpr std::size_t kStartAhead = 2 * common::kPrefetchAhead;
  constexpr std::size_t kNameAhead = common::kPrefetchAhead;
  std::size_t count = graph.edge_count();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kStartAhead < count) lines.prefetch_start(graph.callee(i + kStartAhead));
    if (i + kNameAhead < count) lines.prefetch_name(graph.callee(i + kNameAhead));
    Edge edge = graph.edge(i);
    if (!edge_drawn(edge, selection)) continue;
    lines.literal("\t");
    lines.name(edge.caller);
    lines.literal(" -> ");
    lines.name(edge.callee);
    lines.literal(";\n");
  }
}

}  // namespace

GraphSize drawn_size(const CallGraph& graph, const Selection& selection) {
  GraphSize size;
  for (Rank id = 0; id < graph.name_count(); ++id) size.nodes += selection.drawn[id];
  for (std::size_t i = 0; i < graph.edge_count(); ++i) size.edges += edge_drawn(graph.edge(i), selection);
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
  out.put('"');
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"' && text[i] != '\\') continue;
    out.write(text.substr(plain_from, i - plain_from));
    out.put('\\');
    plain_from = i;  // the special byte itself goes out with the next plain run
  }
  out.write(text.substr(plain_from));
  out.put('"');
}

void write_dot(common::Output& out, const CallGraph& graph, const Selection& selection, bool clusters) {
  out.write(all_text_utf8(graph) ? "digraph calls {\n\tcharset=\"UTF-8\";\n\tnode [shape=box];\n"
                                 : "digraph calls {\n\tcharset=\"latin1\";\n\tnode [shape=box];\n");
  QuotedNames names(graph);
  LineWriter lines(out, names);
  if (clusters) write_clusters(out, lines, graph, selection);
  for (Rank id = 0; id < graph.name_count(); ++id) {
    bool in_cluster = clusters && graph.home_file(id) != kNoFile;
    if (selection.drawn[id] && !in_cluster) {
      lines.literal("\t");
      write_node(lines, graph, id);
    }
  }
  write_edges(lines, graph, selection);
  lines.flush();
  out.write("}\n");
}

}  // namespace calldot
