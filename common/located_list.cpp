/*
 * Turns a located list's stream into batches of split Line records for a sink. ChunkReader takes
 * one whole line at a time from next_line, and add works out its kind, drops what the sink does
 * not want, and stores the rest in the current chunk. The records hold views of the text and not
 * copies, so they depend on the stream's buffer or the chunk's spill staying in place.
 */
#include "common/located_list.h"

#include <cstring>

#include "common/chunk_pipe.h"
#include "common/text_stream.h"

namespace located_list {

namespace {

using Chunk = common::chunks::Chunk<Line>;
using Handover = common::chunks::Handover<Chunk>;

// Reads a stream into chunks of split lines, each line whole.
class ChunkReader : public common::chunks::ChunkFiller<Chunk> {
 public:
  ChunkReader(common::TextStream& in, std::optional<common::NameHasher> hasher, bool with_calls, bool with_fields,
              bool hash_references, Handover& handover)
      : ChunkFiller(in, handover),
        hasher_(hasher),
        with_calls_(with_calls),
        with_fields_(with_fields),
        hash_references_(hash_references) {}

  void run(Chunk* first) {
    start(first);
    std::string_view text;
    while (next_line(text)) add(text);
    finish();
  }

 private:
  bool refill() {
    bool got = in_.refill();
    note_read_error();
    return got;
  }

  // The next line without its line feed; false at the end of the stream.
  // A line that runs past the buffer is gathered in the next chunk's spill.
  bool next_line(std::string_view& text) {
    // The usual case: the whole line is in the buffer and is used where it stands, without a copy.
    if (const void* newline = std::memchr(in_.data(), '\n', in_.available())) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - in_.data());
      text = {in_.data(), length};
      in_.consume(length + 1);
      return true;
    }
    hand_over();
    // Taken only after hand_over, because chunk_ must already be the chunk that this line will
    // belong to.
    std::string& spill = chunk_->spill;
    spill.assign(in_.data(), in_.available());
    in_.consume(in_.available());
    for (;;) {
      if (!refill()) {
        text = spill;
        // A last line without a line feed still counts, while a stream that ends in a line feed
        // leaves the spill empty and ends the reading.
        return !spill.empty();
      }
      const void* newline = std::memchr(in_.data(), '\n', in_.available());
      std::size_t length = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - in_.data())
                                   : in_.available();
      spill.append(in_.data(), length);
      in_.consume(newline ? length + 1 : length);
      if (newline) {
        text = spill;
        return true;
      }
    }
  }

  void add(std::string_view text) {
    // As in a plain list, a line ends at a NUL byte.
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
      text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    // The hash starts as kNoHash and stays so for file lines, include lines and field records.
    Line line{Line::kDefinition, false, false, kNoLine, 0, nullptr, common::NameTable::kNoHash};
    std::string_view name;
    if (!text.empty() && text[0] == '*') {
      line.kind = Line::kFile;
      name = text.substr(1);
    } else if (text == kHeader) {
      return;
    } else if (text.starts_with(kIncludeMark)) {
      Fields fields{};
      // An include line without a valid line number is dropped, whereas a definition line without
      // one is kept with its whole text as the name.
      if (!detail::split_number(text.substr(kIncludeMark.size()), fields)) return;
      line.kind = Line::kInclude;
      line.line = fields.line;
      // kFile can stand for "no field record" here because real file lines were taken by the "*"
      // test above.
      name = fields.name;
    } else if (const Line::Kind record = field_record_kind(text); record != Line::kFile) {
      if (!with_fields_) return;
      Fields fields{};
      if (!detail::split_number(text.substr(record == Line::kFieldCall ? 2 : 1), fields)) return;
      line.kind = record;
      line.line = fields.line;
      name = fields.name;
    } else {
      bool call = !text.empty() && text[0] == '\t';
      if (call && !with_calls_) return;
      Fields fields = split_fields(call ? text.substr(1) : text, !call);
      if (fields.is_reference) {
        // A reference at file scope has no tab, so it passes the test above and is known only once
        // its fields are split: "cb 7 ref" is a kFileReference, and with a tab in front a
        // kReference.
        if (!with_calls_) return;
        line.kind = call ? Line::kReference : Line::kFileReference;
      } else {
        line.kind = call ? Line::kCall : Line::kDefinition;
      }
      line.is_static = fields.is_static;
      line.is_macro = fields.is_macro;
      line.line = fields.line;
      name = fields.name;
      if (hasher_ && (hash_references_ || !fields.is_reference)) line.hash = (*hasher_)(name);
    }
    line.text_size = name.size();
    line.text_data = name.data();
    chunk_->lines.push_back(line);
    // Checked after each line added, so a chunk is passed on as soon as it holds kChunkLines
    // lines.
    if (chunk_->lines.size() == common::chunks::kChunkLines) pass_on();
  }

  std::optional<common::NameHasher> hasher_;
  bool with_calls_;
  bool with_fields_;
  bool hash_references_;
};

}  // namespace

void read(common::TextStream& in, LineSink& sink) {
  // The sink is asked for its wishes once, before reading starts, and ChunkReader keeps copies, so
  // the answers hold for the whole stream and add makes no calls to the sink.
  std::optional<common::NameHasher> hasher = sink.name_hasher();
  bool with_calls = sink.wants_calls();
  bool with_fields = sink.wants_fields();
  bool hash_references = sink.wants_reference_hashes();
  common::chunks::read_alongside<Chunk>(in, sink, 0, [&](Handover& handover) {
    return ChunkReader(in, hasher, with_calls, with_fields, hash_references, handover);
  });
}

}  // namespace located_list
