#include "calldot/line_cuts.h"

#include "common/line_piece.h"

namespace calldot {

namespace {

// The most bytes of a cut name that a message shows.
constexpr std::size_t kShownBytes = 60;

// The text's first kShownBytes bytes, less the start of a UTF-8 sequence
// that they would split, and "..." when that is not the whole text.
std::string shown(std::string_view text) {
  if (text.size() <= kShownBytes) return std::string(text);
  std::size_t end = kShownBytes;
  for (int back = 0; back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
  return std::string(text.substr(0, end)) + "...";
}

}  // namespace

void LineCuts::add(const call_list::Line& line) {
  std::size_t piece = line.text().size() + (line.kind == call_list::Line::kDefinition ? 0 : 1);
  if (in_cut_) {
    ++current_.pieces;
  } else if (piece == common::kPieceLength) {
    current_ = {line.kind, std::string(line.text()), 1};
  }
  // A piece that fills a whole piece holds no line feed: its line goes on.
  bool goes_on = piece == common::kPieceLength;
  if (in_cut_ && !goes_on) end_cut();
  in_cut_ = goes_on;
}

void LineCuts::end_stream() {
  if (in_cut_ && current_.pieces > 1) end_cut();
  in_cut_ = false;
}

void LineCuts::end_cut() {
  ++count_;
  if (told_.size() < kToldCuts) told_.push_back(std::move(current_));
}

void LineCuts::tell(common::Console& console) const {
  const std::string longest = std::to_string(common::kPieceLength);
  for (const Cut& cut : told_) {
    console.message({"calldot: a line longer than ", longest, " bytes was read as ", std::to_string(cut.pieces),
                     " lines; the ", cut.kind == call_list::Line::kFile ? "file name \"" : "name \"", shown(cut.first),
                     "\" is its first piece only\n"});
  }
  if (count_ > told_.size())
    console.message({"calldot: and ", std::to_string(count_ - told_.size()), " more lines longer than ", longest,
                     " bytes, each read as several lines\n"});
}

}  // namespace calldot
