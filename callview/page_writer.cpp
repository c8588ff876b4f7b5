/*
 * Flattens a call graph into one byte string and wraps it, as base64, in a page whose policy
 * admits one script and one style by their hashes. page_data walks the graph by ascending rank and
 * writes counts, gaps and texts with no tags between them, so a reader can find a part only by
 * reading everything before it in the same order. The write_page that takes a graph builds that
 * string and passes it to the other, which writes the markup around it.
 */
#include "callview/page_writer.h"

#include "callview/page_script.h"
#include "callview/sha256.h"

namespace callview {

namespace {

// The length of the valid UTF-8 sequence at the start of bytes, or 0 when
// its first byte does not begin one: no overlong form, no surrogate,
// nothing above U+10FFFF.
std::size_t utf8_length(std::string_view bytes) {
  // Needs at least one byte, since the first is read unchecked. The later ones go through follows,
  // which tests the length first, so a sequence cut off by the end of the text gives 0.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  auto follows = [&](std::size_t i, unsigned low, unsigned high) {
    return i < bytes.size() && at(i) >= low && at(i) <= high;
  };
  unsigned first = at(0);
  if (first < 0x80) return 1;
  // C0 and C1 could only begin overlong forms of ASCII, and 80 to BF only continue a sequence;
  // both fall through to 0.
  if (first >= 0xC2 && first <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
  if (first >= 0xE0 && first <= 0xEF) {
    // After E0 a second byte below A0 would be overlong (under U+0800); after ED one above 9F
    // would give a surrogate.
    unsigned low = first == 0xE0 ? 0xA0 : 0x80, high = first == 0xED ? 0x9F : 0xBF;
    return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (first >= 0xF0 && first <= 0xF4) {
    // After F0 a second byte below 90 would be overlong (under U+10000); after F4 one above 8F
    // would pass U+10FFFF.
    unsigned low = first == 0xF0 ? 0x90 : 0x80, high = first == 0xF4 ? 0x8F : 0xBF;
    return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

void append_shown(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Runs of ASCII are copied whole.
    std::size_t run = at;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.data() + at, run - at);
    at = run;
    if (at == bytes.size()) break;
    if (std::size_t n = utf8_length(bytes.substr(at))) {
      out.append(bytes.data() + at, n);
      at += n;
    } else {
      // Only one byte is given up before trying again, so valid text right after a broken sequence
      // survives: E2 82 41 comes out as \xE2\x82A.
      unsigned char byte = static_cast<unsigned char>(bytes[at++]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

// 300 becomes AC 02: its low seven bits, 2C, with the high bit set, then 300 >> 7 = 2. Zero still
// takes one byte, and the largest value takes ten.
void append_number(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(0x80 | (value & 0x7F));
    value >>= 7;
  }
  out += static_cast<char>(value);
}

std::string page_data(const ViewGraph& graph) {
  std::string data;
  std::size_t names = graph.name_count();
  append_texts(data, names, [&](std::size_t i) { return graph.name(static_cast<Rank>(i)); });
  append_texts(data, graph.file_count(), [&](std::size_t i) { return graph.file_name(i); });

  // The start asked for one past the last rank is the end of the list, so this is the number of
  // (name, file) pairs.
  append_number(data, graph.first_file(static_cast<Rank>(names)));
  for (Rank rank = 0; rank < names; ++rank) {
    std::size_t from = graph.first_file(rank), to = graph.first_file(rank + 1);
    // The low bit tells whether the name is defined: two files and defined gives 5. A name defined
    // outside any file section gives 1, which a plain file count could not tell from an undefined
    // one.
    append_number(data, (to - from) * 2 + (graph.is_defined(rank) ? 1 : 0));
    std::int64_t last = -1;
    for (std::size_t i = from; i < to; ++i) {
      // Ascending places are written as the gap to the one before, less one: 3, 4, 9 become 3, 0,
      // 4. A repeated or descending place would turn negative and wrap to a huge number.
      append_number(data, static_cast<std::uint64_t>(graph.file_of(i) - last - 1));
      last = graph.file_of(i);
    }
  }

  append_number(data, graph.edge_count());
  for (Rank rank = 0; rank < names; ++rank) {
    std::size_t from = graph.first_callee(rank), to = graph.first_callee(rank + 1);
    append_number(data, to - from);
    std::int64_t last = -1;
    for (std::size_t edge = from; edge < to; ++edge) {
      append_number(data, static_cast<std::uint64_t>(graph.callee(edge) - last - 1));
      append_number(data, graph.call_lines(edge));
      last = graph.callee(edge);
    }
  }

  const std::vector<ViewGraph::Note>& notes = graph.notes();
  append_texts(data, notes.size(), [&](std::size_t i) { return notes[i].text; });
  // The ranks come after all the note texts, in the same order, so the i-th gap belongs to the
  // i-th text.
  std::int64_t last = -1;
  for (const ViewGraph::Note& note : notes) {
    append_number(data, static_cast<std::uint64_t>(note.rank - last - 1));
    last = note.rank;
  }
  return data;
}

void write_page(common::Output& out, const ViewGraph& graph) {
  // The fixed parts never change: their hashes are made once.
  static const std::string script_hash = csp_hash(kPageScript);
  static const std::string style_hash = csp_hash(kPageStyle);
  write_page(out, {kPageScript, script_hash, kPageStyle, style_hash}, page_data(graph));
}

void write_page(common::Output& out, const PageScript& script, const std::string& data) {
  out.write("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src '");
  out.write(script.hash);
  out.write("'; style-src '");
  out.write(script.style_hash);
  out.write("'; img-src data:\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>callview</title>\n<style>");
  // The browser hashes exactly what stands between the tags, so even a line feed added around the
  // style here, or around the script below, would make it refuse the element.
  out.write(script.style);
  out.write("</style>\n</head>\n<body>\n"
            "<header><a class=\"home\" href=\"#\">callview</a>"
            "<input id=\"search\" type=\"search\" placeholder=\"Search names\" autocomplete=\"off\" "
            "aria-label=\"Search names\"><ol id=\"results\"></ol></header>\n"
            "<main>\n"
            "<section id=\"start\" hidden>\n<p id=\"summary\"></p>\n"
            "<h2>Roots: defined functions that nothing calls (<span id=\"root-count\"></span>)</h2>\n"
            "<ol id=\"roots\"></ol>\n<p id=\"roots-more\"></p>\n"
            "<h2>Most called, by call lines (top <span id=\"top-count\"></span>)</h2>\n"
            "<ol id=\"most-called\"></ol>\n"
            "</section>\n"
            "<section id=\"function\" hidden>\n"
            "<h1 id=\"name\"></h1>\n<ul id=\"files\"></ul>\n<p id=\"note\"></p>\n"
            "<svg id=\"graph\" xmlns=\"http://www.w3.org/2000/svg\"></svg>\n"
            "<div class=\"lists\">\n"
            "<div><h2>Callers (<span id=\"callers-count\"></span>)</h2><ol id=\"callers\"></ol>"
            "<p class=\"more\" id=\"callers-more\"></p></div>\n"
            "<div><h2>Callees (<span id=\"callees-count\"></span>)</h2><ol id=\"callees\"></ol>"
            "<p class=\"more\" id=\"callees-more\"></p></div>\n"
            "</div>\n"
            "</section>\n"
            "</main>\n"
            "<script type=\"application/octet-stream\" id=\"data\">");
  // base64 in pieces, so that no second copy of the whole data is made.
  constexpr std::size_t kPiece = 3 << 14;
  // A piece is 49152 bytes, a multiple of three, so each full one gives 65536 characters without
  // padding. Only the last can be padded, and the pieces joined are the base64 of the whole.
  for (std::size_t at = 0; at < data.size(); at += kPiece)
    out.write(base64(std::string_view(data).substr(at, kPiece)));
  out.write("</script>\n");
  if (script.sources) {
    out.write("<script type=\"application/octet-stream\" id=\"sources\">");
    out.write(*script.sources);
    out.write("</script>\n");
  }
  // The script comes after the data elements, so they are already in the document when it runs.
  out.write("<script>");
  out.write(script.text);
  out.write("</script>\n</body>\n</html>\n");
}

}  // namespace callview
