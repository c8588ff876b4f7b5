// Streams read on a thread of their own: a reader parses the stream's
// buffers into chunks of lines, which go to the sink's thread and come
// back to be filled again. Before each refill a chunk takes the stream's
// buffer, which its lines point into, so that only a line that runs past a
// buffer is copied, into the spill of the chunk after it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "common/pooled_thread.h"
#include "common/text_stream.h"

namespace common::chunks {

#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kBatchLines = 3;  // fuzzing builds: batches end often
constexpr std::size_t kChunkLines = 5;  // and chunks fill up often
#else
// Lines handed to the sink at once.
constexpr std::size_t kBatchLines = 64;
// The most lines a chunk holds: a buffer of short lines is handed over in
// several chunks, so that the line arrays never grow with how short the
// lines are.
constexpr std::size_t kChunkLines = 16 * 1024;
#endif
// Chunks on their way between the reading thread and the sink's; one more
// buffer is the stream's own.
constexpr std::size_t kChunks = 3;

// The lines read out of one buffer of the stream, and that buffer.
template <typename Line>
struct Chunk {
  std::unique_ptr<char[]> text;  // what the lines point into; while the chunk is filled, a spare
  std::vector<Line> lines;
  std::string spill;           // the line that ran past the buffer before this one
  int read_error = 0;          // told before the lines
  std::exception_ptr failure;  // of the reading, after the lines
  bool last = false;
};

// Where a filled chunk goes; gives the next chunk to fill, or null when the
// reading is to stop.
template <typename C>
class Handover {
 public:
  virtual C* hand_over(C* filled) = 0;

 protected:
  ~Handover() = default;
};

// Thrown on the reading thread when the sink's thread stops the reading.
struct Stopped {};

// What every reader of chunks does around its own parsing: it fills one
// chunk at a time and hands it over, with the stream's buffer that the
// lines point into, before each refill or once the chunk is full.
template <typename C>
class ChunkFiller {
 public:
  ChunkFiller(TextStream& in, Handover<C>& handover) : in_(in), handover_(handover) {}
  C* current() const { return chunk_; }

 protected:
  void start(C* chunk) {
    chunk_ = chunk;
    chunk_->lines.clear();
    chunk_->read_error = 0;
    chunk_->last = false;
  }
  // Hands the chunk over with the stream's buffer and starts the next.
  void hand_over() {
    chunk_->text = in_.trade_buffer(std::move(chunk_->text));
    pass_on();
  }
  // Hands the chunk over and starts the next; the chunk may keep a spare
  // while its lines point into the stream's buffer, which the chunk that
  // takes that buffer at the next refill keeps until the sink is past them.
  void pass_on() {
    C* next = handover_.hand_over(chunk_);
    if (!next) throw Stopped{};
    start(next);
  }
  // The last chunk, once the stream has ended.
  void finish() {
    chunk_->text = in_.trade_buffer(std::move(chunk_->text));
    chunk_->last = true;
    handover_.hand_over(chunk_);
  }
  // A read error of a refill belongs before the lines after it, which are
  // all in the chunk that began right before the refill.
  void note_read_error() {
    if (int error = in_.take_held_error()) chunk_->read_error = error;
  }

  TextStream& in_;
  Handover<C>& handover_;
  C* chunk_ = nullptr;
};

// Gives a chunk's lines to the sink in batches, its read error first; then
// the failure of the reading, if it ended in one.
template <typename C, typename Sink>
void take_lines(TextStream& in, Sink& sink, const C& chunk) {
  if (chunk.read_error != 0) in.tell_read_error(chunk.read_error);
  std::span lines(chunk.lines);
  for (std::size_t first = 0; first < lines.size(); first += kBatchLines)
    sink.add_lines(lines.subspan(first, std::min(kBatchLines, lines.size() - first)));
  if (chunk.failure) std::rethrow_exception(chunk.failure);
}

// Chunks going from the reading thread to the sink's thread and back. The
// queues have room for every chunk from the start, so that handing a chunk
// on never needs memory.
template <typename C>
class Pipe : public Handover<C> {
 public:
  C* hand_over(C* filled) override {
    std::unique_lock lock(mutex_);
    full_[(full_first_ + full_count_++) % kChunks] = filled;
    changed_.notify_all();
    if (filled->last) return nullptr;
    changed_.wait(lock, [this] { return stopped_ || free_count_ != 0; });
    if (stopped_) return nullptr;
    return free_[--free_count_];
  }
  C* take_full() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return full_count_ != 0; });
    C* chunk = full_[full_first_];
    full_first_ = (full_first_ + 1) % kChunks;
    --full_count_;
    return chunk;
  }
  void give_back(C* chunk) {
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
  C* free_[kChunks];
  std::size_t free_count_ = 0;
  C* full_[kChunks];  // a ring: full_count_ chunks from full_first_ on
  std::size_t full_first_ = 0;
  std::size_t full_count_ = 0;
  bool stopped_ = false;
};

// Without a second thread: each chunk goes to the sink at once and is
// filled again.
template <typename C, typename Sink>
class InPlace : public Handover<C> {
 public:
  InPlace(TextStream& in, Sink& sink) : in_(in), sink_(sink) {}
  C* hand_over(C* filled) override {
    take_lines(in_, sink_, *filled);
    return filled;
  }

 private:
  TextStream& in_;
  Sink& sink_;
};

template <typename C>
std::unique_ptr<C> make_chunk(std::size_t spill_room, std::size_t lines = kChunkLines) {
  auto chunk = std::make_unique<C>();
  chunk->text = TextStream::make_buffer();
  chunk->lines.reserve(lines);
  chunk->spill.resize(spill_room);
  return chunk;
}

// A stream known to be no longer than this is read on the sink's thread:
// a second thread would cost more than it saves.
#ifdef CALLTOOLS_SMALL_BUFFERS
constexpr std::size_t kInPlaceBytes = 1024;  // fuzzing builds: longer inputs take the thread
#else
constexpr std::size_t kInPlaceBytes = 1 << 20;
#endif

// Reads the stream with the reader that make_reader(handover) gives (it has
// run(first chunk) and current()): on a thread of its own while the sink
// takes the lines of the chunks before, or, for a short stream, where no
// thread can be had or take_a_thread says no, one chunk at a time. Read errors are held so that
// each is told at its place among the lines.
template <typename C, typename Sink, typename MakeReader>
void read_alongside(TextStream& in, Sink& sink, std::size_t spill_room, MakeReader make_reader) {
  in.hold_read_errors(true);
  struct Release {
    TextStream& in;
    ~Release() { in.hold_read_errors(false); }
  } release{in};
  auto read_in_place = [&](C* chunk) {
    InPlace<C, Sink> handover(in, sink);
    make_reader(static_cast<Handover<C>&>(handover)).run(chunk);
  };
  const std::optional<std::uint64_t> left = in.known_bytes_left();
  if ((left && *left <= kInPlaceBytes) || !take_a_thread()) {
    // Each line of a chunk takes at least its line feed, but the last.
    const std::size_t lines =
        left ? static_cast<std::size_t>(std::min<std::uint64_t>(kChunkLines, *left + 1)) : kChunkLines;
    read_in_place(make_chunk<C>(spill_room, lines).get());
    return;
  }
  std::unique_ptr<C> chunks[kChunks];
  for (auto& chunk : chunks) chunk = make_chunk<C>(spill_room);
  Pipe<C> pipe;
  for (std::size_t i = 1; i < kChunks; ++i) pipe.give_back(chunks[i].get());
  auto reader = make_reader(static_cast<Handover<C>&>(pipe));
  PooledThread thread;
  try {
    thread = PooledThread([&] {
      try {
        reader.run(chunks[0].get());
      } catch (const Stopped&) {
      } catch (...) {
        C* chunk = reader.current();
        chunk->failure = std::current_exception();
        chunk->last = true;
        pipe.hand_over(chunk);
      }
    });
  } catch (const std::system_error&) {
    read_in_place(chunks[1].get());
    return;
  }
  struct Join {
    Pipe<C>& pipe;
    PooledThread& thread;
    ~Join() {
      pipe.stop();
      thread.join();
    }
  } join{pipe, thread};
  for (;;) {
    C* chunk = pipe.take_full();
    take_lines(in, sink, *chunk);
    if (chunk->last) break;
    pipe.give_back(chunk);
  }
}

}  // namespace common::chunks
