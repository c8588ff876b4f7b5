// callview's page data worked out the plain way, and the page's data block
// read back as the page's script reads it, for the tests and the fuzz
// target to compare.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "callview/page_writer.h"
#include "plain_text.h"

namespace callview_reference {

// The graph as the page holds it: names and files as shown, by rank.
struct Graph {
  std::vector<std::string> names, files;
  std::vector<bool> defined;
  std::vector<std::vector<std::uint64_t>> name_files;                         // file places, ascending
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> callees;  // (callee, call lines)
  std::map<std::uint64_t, std::string> notes;
  bool operator==(const Graph&) const = default;
};

inline std::string shown(std::string_view bytes) {
  std::string out;
  callview::append_shown(out, bytes);
  return out;
}

const std::string kDataOpen = "<script type=\"application/octet-stream\" id=\"data\">";

// The page without its data block, and the block; nullopt when the page has
// no such block.
inline std::optional<std::pair<std::string, std::string>> split_page(const std::string& page) {
  std::size_t open = page.find(kDataOpen);
  if (open == std::string::npos) return std::nullopt;
  std::size_t from = open + kDataOpen.size();
  std::size_t to = page.find("</script>", from);
  if (to == std::string::npos) return std::nullopt;
  return std::make_pair(page.substr(0, from) + page.substr(to), page.substr(from, to - from));
}

// Whether two pages that have a data block are the same around it.
inline bool same_frame(std::string_view page, std::string_view other) {
  auto block = [](std::string_view p) {
    std::size_t from = p.find(kDataOpen) + kDataOpen.size();
    return std::make_pair(from, p.find("</script>", from));
  };
  auto [from, to] = block(page);
  auto [other_from, other_to] = block(other);
  return page.substr(0, from) == other.substr(0, other_from) && page.substr(to) == other.substr(other_to);
}

inline std::optional<std::string> from_base64(const std::string& text) {
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t end = text.find('=');
  if (end == std::string::npos) end = text.size();
  if (text.size() % 4 != 0 || text.find_first_not_of('=', end) != std::string::npos) return std::nullopt;
  for (std::size_t i = 0; i < end; ++i) {
    char c = text[i];
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return out;
}

class DataReader {
 public:
  explicit DataReader(std::string data) : data_(std::move(data)) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == data_.size(); }
  std::uint64_t number() {
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      if (at_ >= data_.size()) break;
      unsigned char b = static_cast<unsigned char>(data_[at_++]);
      value |= std::uint64_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) return value;
    }
    ok_ = false;
    return 0;
  }
  std::vector<std::string> texts() {
    std::uint64_t count = number(), length = number();
    std::vector<std::string> list;
    if (!ok_ || length > data_.size() - at_) {
      ok_ = false;
      return list;
    }
    std::string joined = data_.substr(at_, length);
    at_ += length;
    if (count == 0) {
      ok_ = ok_ && length == 0;
      return list;
    }
    std::size_t from = 0;
    for (std::size_t nl; (nl = joined.find('\n', from)) != std::string::npos; from = nl + 1)
      list.push_back(joined.substr(from, nl - from));
    list.push_back(joined.substr(from));
    ok_ = ok_ && list.size() == count;
    return list;
  }

 private:
  std::string data_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The data of a page read back into g as far as a plain page holds it;
// false when it is not well formed.
inline bool read_plain_part(DataReader& in, Graph& g) {
  g.names = in.texts();
  g.files = in.texts();
  std::uint64_t places = in.number(), seen = 0;
  for (std::size_t r = 0; r < g.names.size() && in.ok(); ++r) {
    std::uint64_t v = in.number();
    g.defined.push_back(v & 1);
    g.name_files.emplace_back();
    std::uint64_t f = UINT64_MAX;
    for (std::uint64_t n = v / 2; n > 0 && in.ok() && seen <= places; --n, ++seen)
      g.name_files.back().push_back(f += in.number() + 1);
  }
  std::uint64_t edges = in.number(), edges_seen = 0;
  for (std::size_t r = 0; r < g.names.size() && in.ok(); ++r) {
    g.callees.emplace_back();
    std::uint64_t c = UINT64_MAX;
    for (std::uint64_t n = in.number(); n > 0 && in.ok() && edges_seen <= edges; --n, ++edges_seen) {
      c += in.number() + 1;
      std::uint64_t lines = in.number();
      g.callees.back().emplace_back(c, lines);
    }
  }
  std::vector<std::string> note_texts = in.texts();
  std::uint64_t r = UINT64_MAX;
  for (const std::string& text : note_texts) g.notes[r += in.number() + 1] = text;
  return in.ok() && places == seen && edges == edges_seen;
}

// Raw deflate undone; nullopt when the stream is broken or does not end.
inline std::optional<std::string> inflate_raw(const std::string& packed) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
  std::string out;
  char buffer[1 << 14];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  bool whole = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!whole) return std::nullopt;
  return out;
}

// A located page's data block is deflated.
inline std::optional<DataReader> data_of(const std::string& page, bool located = false) {
  auto parts = split_page(page);
  if (!parts) return std::nullopt;
  auto data = from_base64(parts->second);
  if (data && located) data = inflate_raw(*data);
  if (!data) return std::nullopt;
  return DataReader(*data);
}

// The data block of a page read back; nullopt when it is not well formed.
inline std::optional<Graph> decode(const std::string& page) {
  std::optional<DataReader> in = data_of(page);
  Graph g;
  if (!in || !read_plain_part(*in, g) || !in->at_end()) return std::nullopt;
  return g;
}

// A located page's data: the plain part, then the link template with the
// paths for it, and the lines.
struct LocatedGraph {
  Graph plain;
  std::vector<std::string> link_template, paths, absolute_paths;
  std::vector<std::uint64_t> link_safety;  // by file, with a template: 0 as filled, 1 "./" in front, 2 no link
  std::vector<std::uint64_t> place_lines;                  // by rank
  std::vector<std::vector<std::uint64_t>> definition_lines;  // by rank
  // By caller rank, one for each callee: (ambiguous, the distinct lines of
  // the calls).
  std::vector<std::vector<std::pair<bool, std::vector<std::uint64_t>>>> calls;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> roots;  // (rank, reach * 2 + estimated)
  std::vector<std::uint64_t> macros;  // ranks
  // By rank: the nodes it references, (rank, lines).
  std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>> references;
  std::uint64_t source_kind = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sources;  // (state, zlib length) by file
};

inline std::optional<LocatedGraph> decode_located(const std::string& page) {
  std::optional<DataReader> in = data_of(page, true);
  LocatedGraph g;
  if (!in || !read_plain_part(*in, g.plain)) return std::nullopt;
  g.link_template = in->texts();
  g.paths = in->texts();
  g.absolute_paths = in->texts();
  for (std::size_t f = 0; !g.link_template.empty() && f < g.plain.files.size() && in->ok(); ++f)
    g.link_safety.push_back(in->number());
  for (std::size_t r = 0; r < g.plain.names.size() && in->ok(); ++r) {
    g.place_lines.push_back(in->number());
    g.definition_lines.emplace_back();
    for (std::uint64_t n = in->number(); n > 0 && in->ok(); --n) g.definition_lines.back().push_back(in->number());
  }
  for (const auto& callees : g.plain.callees) {
    g.calls.emplace_back();
    for (std::size_t i = 0; i < callees.size(); ++i) {
      auto& [ambiguous, at] = g.calls.back().emplace_back();
      std::uint64_t v = in->number();
      ambiguous = v & 1;
      for (std::uint64_t n = v / 2; n > 0 && in->ok(); --n) at.push_back(in->number());
    }
  }
  std::uint64_t rank = static_cast<std::uint64_t>(-1);
  for (std::uint64_t n = in->number(); n > 0 && in->ok(); --n) {
    rank += in->number() + 1;
    g.roots.emplace_back(rank, in->number());
  }
  std::uint64_t macro = static_cast<std::uint64_t>(-1);
  for (std::uint64_t n = in->number(); n > 0 && in->ok(); --n) g.macros.push_back(macro += in->number() + 1);
  g.references.resize(g.plain.names.size());
  for (auto& referenced : g.references) {
    std::uint64_t at = static_cast<std::uint64_t>(-1);
    for (std::uint64_t n = in->number(); n > 0 && in->ok(); --n) {
      auto& [rank, lines] = referenced.emplace_back();
      rank = at += in->number() + 1;
      for (std::uint64_t m = in->number(); m > 0 && in->ok(); --m) lines.push_back(in->number());
    }
  }
  g.source_kind = in->number();
  if (g.source_kind == 2) in->number();
  if (g.source_kind == 1)
    for (std::size_t f = 0; f < g.plain.files.size() && in->ok(); ++f) {
      std::uint64_t state = in->number();
      g.sources.emplace_back(state, state == 1 ? in->number() : 0);
    }
  if (!in->ok() || !in->at_end()) return std::nullopt;
  return g;
}

// The graph straight from the lines: each piece of at most 511 bytes told
// by its first byte; a call belongs to the last definition read; notes in
// pieces of at most 199 bytes, split at the first tab, the last one for a
// name winning.
inline Graph expected(const std::string& list_bytes, const std::string& notes_bytes) {
  std::set<std::string> names, defined, all_files;
  std::map<std::string, std::set<std::string>> files;
  std::map<std::pair<std::string, std::string>, std::uint64_t> edges;
  std::map<std::string, std::string> notes;
  std::optional<std::string> caller, file;
  std::string list = plain_text::as_text(list_bytes), line;
  for (std::size_t at = 0; plain_text::next_piece(list, at, 512, line);) {
    if (!line.empty() && line[0] == '*') {
      file = line.substr(1);
      all_files.insert(*file);
    } else if (!line.empty() && line[0] == '\t') {
      std::string name = line.substr(1);
      names.insert(name);
      if (caller) ++edges[{*caller, name}];
    } else {
      names.insert(line);
      defined.insert(line);
      caller = line;
      if (file) files[line].insert(*file);
    }
  }
  std::string note_text = plain_text::as_text(notes_bytes);
  for (std::size_t at = 0; plain_text::next_piece(note_text, at, 200, line);) {
    std::size_t tab = line.find('\t');
    notes[tab == std::string::npos ? "" : line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
  }

  // std::string orders its bytes as unsigned: byte order.
  Graph g;
  std::map<std::string, std::uint64_t> rank, file_place;
  for (const std::string& name : names) {
    rank[name] = g.names.size();
    g.names.push_back(shown(name));
  }
  for (const std::string& f : all_files) {
    file_place[f] = g.files.size();
    g.files.push_back(shown(f));
  }
  for (const std::string& name : names) {
    g.defined.push_back(defined.count(name) == 1);
    g.name_files.emplace_back();
    for (const std::string& f : files[name]) g.name_files.back().push_back(file_place[f]);
    g.callees.emplace_back();
    auto note = notes.find(name);
    if (note != notes.end()) g.notes[rank[name]] = shown(note->second);
  }
  for (const auto& [pair, n] : edges) g.callees[rank[pair.first]].emplace_back(rank[pair.second], n);
  return g;
}

}  // namespace callview_reference
