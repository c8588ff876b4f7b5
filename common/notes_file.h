// Notes files: lines of a name, a TAB and a note text, read in pieces of at
// most common::kShortPieceLength bytes, each piece a line of its own. The
// reader of callnest's -e and of callview's -e.
#pragma once

#include <string_view>

#include "common/line_piece.h"
#include "common/text_stream.h"

namespace common {

// Splits a notes line at its first TAB into name and text. A line without
// a TAB gives an empty name and an empty text.
inline void split_note(std::string_view line, std::string_view& name, std::string_view& text) {
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    name = text = {};
    return;
  }
  name = line.substr(0, tab);
  text = line.substr(tab + 1);  // later TABs belong to the text
}

// Reads a notes file to its end and calls add(name, text) for every piece
// read, in order; the texts are valid only during the call.
template <typename Add>
void read_note_lines(TextStream& in, PieceReader<kShortPieceLength>& pieces, Add add) {
  std::string_view line;
  while (pieces.next(in, line)) {
    std::string_view name, text;
    split_note(line, name, text);
    add(name, text);
  }
}

}  // namespace common
