// Writes the page: one self-contained HTML document with the graph as data,
// the fixed style and script, and a content security policy that allows
// nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "callview/view_graph.h"
#include "common/output.h"

namespace callview {

// Appends bytes as the page shows them: valid UTF-8 as itself, every other
// byte as \xHH (two upper-case hex digits).
void append_shown(std::string& out, std::string_view bytes);

// Appends an unsigned number in 7-bit groups, the low group first, the
// high bit of each byte set while more follow.
void append_number(std::string& out, std::uint64_t value);

// The texts as shown, joined by line feeds, after their count and length:
// text(i) gives the i-th of count.
template <typename Text>
void append_texts(std::string& out, std::size_t count, Text text) {
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) joined += '\n';
    append_shown(joined, text(i));
  }
  append_number(out, count);
  append_number(out, joined.size());
  out += joined;
}

// The graph in the page's data form (before base64): see page.js.
std::string page_data(const ViewGraph& graph);

// The whole page.
void write_page(common::Output& out, const ViewGraph& graph);

// A page's script and style with the hashes that the page's policy names,
// and for a located page the text of its sources element (base64).
struct PageScript {
  std::string_view text;
  std::string_view hash;
  std::string_view style;
  std::string_view style_hash;
  const std::string* sources = nullptr;  // none: no sources element
};

// The page around a script and its data (before base64).
void write_page(common::Output& out, const PageScript& script, const std::string& data);

}  // namespace callview
