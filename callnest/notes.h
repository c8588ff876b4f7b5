// The notes files: lines of a name, a TAB and a note text. The last line
// read for a name gives its note.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "callnest/names.h"
#include "common/line_piece.h"
#include "common/name_table.h"
#include "common/notes_file.h"
#include "common/text_stream.h"

namespace callnest {

class NoteTable {
 public:
  explicit NoteTable(StringStore& store) : store_(store) {}

  // Reads a notes file to its end; every piece read gives a note.
  void read_notes(common::TextStream& in);
  // Records a note; a later note for the same name replaces the earlier.
  void add_note(std::string_view name, std::string_view text);

  // The note id for the name, or kNone.
  std::uint32_t find(std::string_view name) const { return names_.find(name); }
  std::string_view text(std::uint32_t note) const { return texts_[note]; }

  // Gives each name of the table its note, when there is one.
  void attach_to(NameEntries& names) const;

 private:
  StringStore& store_;
  common::PieceReader<common::kShortPieceLength> pieces_;
  common::NameTable names_;              // the names that have notes; a note's id is its name's
  std::vector<std::string_view> texts_;  // by note id
};

using common::split_note;

}  // namespace callnest
