#include "common/call_list.h"

#include "common/line_piece.h"

namespace call_list {

namespace {

#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kBatchLines = 3;  // fuzzing builds: batches end often
#else
constexpr std::size_t kBatchLines = 64;
#endif

}  // namespace

// The lines of a batch point into the stream's buffer, which stays as it
// is until the next refill: before each refill the batch is handed over.
// Only a piece that runs past the buffer is copied, into spill; the batch
// was handed over before, so the copy is the only one in it.
void read(common::TextStream& in, const ReadRules& rules, LineSink& sink) {
  static_assert(common::kShortPieceLength <= common::kPieceLength);
  Line lines[kBatchLines];
  std::size_t count = 0;
  char spill[common::kPieceLength + 1];
  auto hand_over = [&] {
    if (count != 0) sink.add_lines({lines, count});
    count = 0;
  };
  auto next_piece = [&](std::string_view& text) {
    if (std::size_t n = common::buffered_piece(in, rules.piece_length)) {
      text = common::piece_text(in.data(), n);
      in.consume(n);
      return true;
    }
    hand_over();
    std::size_t n = in.read_piece(spill, rules.piece_length + 1);
    text = common::piece_text(spill, n);
    return n != 0;
  };
  auto next_is_call_mark = [&] {
    if (in.available() == 0) {
      hand_over();
      if (!in.refill()) return false;
    }
    return in.data()[0] == kCallMark;
  };

  bool after_definition = false;  // the last line was a definition or call line
  for (;;) {
    std::string_view text;
    if (rules.calls_follow_definitions && after_definition && next_is_call_mark()) {
      in.consume(1);
      next_piece(text);  // the text stays empty after a tab at the very end
      lines[count++] = {Line::kCall, text};
    } else if (!next_piece(text)) {
      break;
    } else {
      Line line = classify(text);
      // Under callnest's rule a tab here begins a definition's name.
      if (line.kind == Line::kCall && rules.calls_follow_definitions) line = {Line::kDefinition, text};
      after_definition = line.kind != Line::kFile;
      lines[count++] = line;
    }
    if (count == kBatchLines) hand_over();
  }
  hand_over();
}

}  // namespace call_list
