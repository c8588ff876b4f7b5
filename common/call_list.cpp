#include "common/call_list.h"

#include "common/chunk_pipe.h"
#include "common/line_piece.h"
#include "common/located_list.h"

namespace call_list {

namespace {

using Chunk = common::chunks::Chunk<Line>;
using Handover = common::chunks::Handover<Chunk>;
using common::chunks::kChunkLines;

// Reads a stream into chunks: before each refill, the chunk takes the
// stream's buffer, which its lines point into, and is handed over. Only a
// piece that runs past a buffer is copied, into the spill of the chunk
// after it, as its first line.
class ChunkReader : public common::chunks::ChunkFiller<Chunk> {
 public:
  ChunkReader(common::TextStream& in, const ReadRules& rules, std::optional<common::NameHasher> hasher,
              Handover& handover)
      : ChunkFiller(in, handover), rules_(rules), hasher_(hasher) {}

  void run(Chunk* first);

 private:
  void add(const Line& line) {
    ++lines_;
    Line& added = chunk_->lines.emplace_back(line);
    if (hasher_ && line.kind != Line::kFile) added.hash = (*hasher_)(line.text());
    if (chunk_->lines.size() == kChunkLines) pass_on();
  }
  bool next_piece(std::string_view& text) {
    bool got = common::next_piece(in_, rules_.piece_length, text, [this] {
      hand_over();
      return chunk_->spill.data();
    });
    note_read_error();
    return got;
  }
  bool next_is_call_mark() {
    if (in_.available() == 0) {
      hand_over();
      bool got = in_.refill();
      note_read_error();
      if (!got) return false;
    }
    return in_.data()[0] == kCallMark;
  }

  const ReadRules& rules_;
  std::optional<common::NameHasher> hasher_;  // the sink's
  std::size_t lines_ = 0;  // lines read so far
};

void ChunkReader::run(Chunk* first) {
  start(first);
  bool after_definition = false;  // the last line was a definition or call line
  for (;;) {
    std::string_view text;
    if (rules_.calls_follow_definitions && after_definition && next_is_call_mark()) {
      in_.consume(1);
      next_piece(text);  // the text stays empty after a tab at the very end
      add({Line::kCall, text});
    } else if (!next_piece(text)) {
      break;
    } else {
      Line line = classify(text);
      // Under callnest's rule a tab here begins a definition's name.
      if (line.kind == Line::kCall && rules_.calls_follow_definitions) line = {Line::kDefinition, text};
      // The rest of the stream is a located list, which another reader takes.
      if (line.kind == Line::kDefinition && text == located_list::kHeader) throw located_list::HeaderMet{lines_ == 0};
      after_definition = line.kind != Line::kFile;
      add(line);
    }
  }
  finish();
}

}  // namespace

void read(common::TextStream& in, const ReadRules& rules, LineSink& sink) {
  static_assert(common::kShortPieceLength <= common::kPieceLength);
  std::optional<common::NameHasher> hasher = sink.name_hasher();
  common::chunks::read_alongside<Chunk>(in, sink, common::kPieceLength + 1, [&](Handover& handover) {
    return ChunkReader(in, rules, hasher, handover);
  });
}

}  // namespace call_list
