#include "common/call_list.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/line_piece.h"
#include "common/located_list.h"

namespace call_list {

namespace {

#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kBatchLines = 3;  // fuzzing builds: batches end often
#else
constexpr std::size_t kBatchLines = 64;
#endif
// Chunks on their way between the reading thread and the sink's; one more
// buffer is the stream's own.
constexpr std::size_t kChunks = 3;
// The most lines a chunk holds: a buffer of short lines is handed over in
// several chunks, so that the line arrays never grow with how short the
// lines are.
#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kChunkLines = 5;  // fuzzing builds: chunks fill up often
#else
constexpr std::size_t kChunkLines = 16 * 1024;
#endif

// The lines read out of one buffer of the stream, and that buffer.
struct Chunk {
  std::unique_ptr<char[]> text;  // what the lines point into; while the chunk is filled, a spare
  std::vector<Line> lines;
  char spill[common::kPieceLength + 1];  // the piece that ran past the buffer before this one
  int read_error = 0;                    // told before the lines
  std::exception_ptr failure;            // of the reading, after the lines
  bool last = false;
};

// Where a filled chunk goes; gives the next chunk to fill, or null when the
// reading is to stop.
class Handover {
 public:
  virtual Chunk* hand_over(Chunk* filled) = 0;

 protected:
  ~Handover() = default;
};

struct Stopped {};

// Reads a stream into chunks: before each refill, the chunk takes the
// stream's buffer, which its lines point into, and is handed over. Only a
// piece that runs past a buffer is copied, into the spill of the chunk
// after it, as its first line.
class ChunkReader {
 public:
  ChunkReader(common::TextStream& in, const ReadRules& rules, std::optional<common::NameHasher> hasher,
              Handover& handover)
      : in_(in), rules_(rules), hasher_(hasher), handover_(handover) {}

  void run(Chunk* first);
  Chunk* current() const { return chunk_; }

 private:
  void start(Chunk* chunk) {
    chunk_ = chunk;
    chunk_->lines.clear();
    chunk_->read_error = 0;
    chunk_->last = false;
  }
  void hand_over() {
    chunk_->text = in_.trade_buffer(std::move(chunk_->text));
    pass_on();
  }
  // Hands the chunk over and starts the next; the chunk may keep a spare
  // while its lines point into the stream's buffer, which the chunk that
  // takes that buffer at the next refill keeps until the sink is past them.
  void pass_on() {
    Chunk* next = handover_.hand_over(chunk_);
    if (!next) throw Stopped{};
    start(next);
  }
  void add(const Line& line) {
    ++lines_;
    Line& added = chunk_->lines.emplace_back(line);
    if (hasher_ && line.kind != Line::kFile) added.hash = (*hasher_)(line.text());
    if (chunk_->lines.size() == kChunkLines) pass_on();
  }
  // A read error of a refill belongs before the lines after it, which are
  // all in the chunk that began right before the refill.
  void note_read_error() {
    if (int error = in_.take_held_error()) chunk_->read_error = error;
  }
  bool next_piece(std::string_view& text) {
    bool got = common::next_piece(in_, rules_.piece_length, text, [this] {
      hand_over();
      return chunk_->spill;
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

  common::TextStream& in_;
  const ReadRules& rules_;
  std::optional<common::NameHasher> hasher_;  // the sink's
  Handover& handover_;
  Chunk* chunk_ = nullptr;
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
  chunk_->text = in_.trade_buffer(std::move(chunk_->text));
  chunk_->last = true;
  handover_.hand_over(chunk_);
}

// Gives a chunk's lines to the sink in batches, its read error first; then
// the failure of the reading, if it ended in one.
void take_lines(common::TextStream& in, LineSink& sink, const Chunk& chunk) {
  if (chunk.read_error != 0) in.tell_read_error(chunk.read_error);
  std::span<const Line> lines = chunk.lines;
  for (std::size_t first = 0; first < lines.size(); first += kBatchLines)
    sink.add_lines(lines.subspan(first, std::min(kBatchLines, lines.size() - first)));
  if (chunk.failure) std::rethrow_exception(chunk.failure);
}

// Chunks going from the reading thread to the sink's thread and back. The
// queues have room for every chunk from the start, so that handing a chunk
// on never needs memory.
class Pipe : public Handover {
 public:
  Chunk* hand_over(Chunk* filled) override {
    std::unique_lock lock(mutex_);
    full_[(full_first_ + full_count_++) % kChunks] = filled;
    changed_.notify_all();
    if (filled->last) return nullptr;
    changed_.wait(lock, [this] { return stopped_ || free_count_ != 0; });
    if (stopped_) return nullptr;
    return free_[--free_count_];
  }
  Chunk* take_full() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return full_count_ != 0; });
    Chunk* chunk = full_[full_first_];
    full_first_ = (full_first_ + 1) % kChunks;
    --full_count_;
    return chunk;
  }
  void give_back(Chunk* chunk) {
    std::lock_guard lock(mutex_);
    free_[free_count_++] = chunk;
    changed_.notify_all();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Chunk* free_[kChunks];
  std::size_t free_count_ = 0;
  Chunk* full_[kChunks];  // a ring: full_count_ chunks from full_first_ on
  std::size_t full_first_ = 0;
  std::size_t full_count_ = 0;
  bool stopped_ = false;
};

// Without a second thread: each chunk goes to the sink at once and is
// filled again.
class InPlace : public Handover {
 public:
  InPlace(common::TextStream& in, LineSink& sink) : in_(in), sink_(sink) {}
  Chunk* hand_over(Chunk* filled) override {
    take_lines(in_, sink_, *filled);
    return filled;
  }

 private:
  common::TextStream& in_;
  LineSink& sink_;
};

std::unique_ptr<Chunk> make_chunk() {
  auto chunk = std::make_unique<Chunk>();
  chunk->text = common::TextStream::make_buffer();
  chunk->lines.reserve(kChunkLines);
  return chunk;
}

void read_in_place(common::TextStream& in, const ReadRules& rules, LineSink& sink) {
  std::unique_ptr<Chunk> chunk = make_chunk();
  InPlace handover(in, sink);
  ChunkReader(in, rules, sink.name_hasher(), handover).run(chunk.get());
}

// The stream is read and parsed on a thread of its own while the sink
// takes the lines of the chunks before.
void read_alongside(common::TextStream& in, const ReadRules& rules, LineSink& sink) {
  std::unique_ptr<Chunk> chunks[kChunks];
  for (auto& chunk : chunks) chunk = make_chunk();
  Pipe pipe;
  for (std::size_t i = 1; i < kChunks; ++i) pipe.give_back(chunks[i].get());
  ChunkReader reader(in, rules, sink.name_hasher(), pipe);
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        reader.run(chunks[0].get());
      } catch (const Stopped&) {
      } catch (...) {
        Chunk* chunk = reader.current();
        chunk->failure = std::current_exception();
        chunk->last = true;
        pipe.hand_over(chunk);
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the same reading, one chunk at a time.
    chunks[0].reset();
    read_in_place(in, rules, sink);
    return;
  }
  struct Join {
    Pipe& pipe;
    std::thread& thread;
    ~Join() {
      pipe.stop();
      thread.join();
    }
  } join{pipe, thread};
  for (;;) {
    Chunk* chunk = pipe.take_full();
    take_lines(in, sink, *chunk);
    if (chunk->last) break;
    pipe.give_back(chunk);
  }
}

}  // namespace

void read(common::TextStream& in, const ReadRules& rules, LineSink& sink) {
  static_assert(common::kShortPieceLength <= common::kPieceLength);
  in.hold_read_errors(true);
  struct Release {
    common::TextStream& in;
    ~Release() { in.hold_read_errors(false); }
  } release{in};
  read_alongside(in, rules, sink);
}

}  // namespace call_list
