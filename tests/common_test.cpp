/*
 * Checks the shared helpers for reading text, ordering names, writing output, reporting errors and
 * running work on threads. Input is fed from memory where possible, and small helpers drain a
 * stream byte by byte or in pieces so that a whole result can be compared at once. Output goes to
 * plain strings, which are compared after a flush, or after a message that flushes by itself. The
 * thread tests hand results back through captured variables, so they rely on the calls under test
 * finishing their work before the variables are read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "common/line_piece.h"
#include "common/name_order.h"
#include "common/output.h"
#include "common/parts.h"
#include "common/pooled_thread.h"
#include "common/text_stream.h"

namespace {

// The value is kept as an int until it is compared with kEnd, so NUL and high bytes are collected
// like others and only the end stops the loop.
std::string read_all(common::TextStream& stream) {
  std::string bytes;
  for (int c; (c = stream.get()) != common::TextStream::kEnd;) bytes += static_cast<char>(c);
  return bytes;
}

// A return of zero bytes ends the loop, so empty input gives no pieces. One byte of size is never
// filled: size 4 gives pieces of at most three bytes.
std::vector<std::string> read_pieces(std::string_view input, std::size_t size) {
  common::TextStream stream;
  stream.attach_memory(input);
  std::vector<std::string> pieces;
  std::vector<char> buffer(size);
  while (std::size_t n = stream.read_piece(buffer.data(), size)) pieces.emplace_back(buffer.data(), n);
  return pieces;
}

// The literal "abc\x1a" "def" is split because d, e and f are hex digits and would otherwise be
// read as part of the escape.
TEST(TextStream, DropsCarriageReturnsAndEndsAt0x1A) {
  struct {
    std::string input, expected;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"\r\r\rx\r", "x"},
      {"abc\x1a" "def", "abc"},
      {std::string("\x1a"), ""},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\r\x1a\r", ""},
  };
  for (const auto& c : cases) {
    common::TextStream stream;
    stream.attach_memory(c.input);
    EXPECT_EQ(read_all(stream), c.expected) << c.input;
    // The end is lasting: another read after it gives kEnd again, even where bytes follow the
    // 0x1A.
    EXPECT_EQ(stream.get(), common::TextStream::kEnd);
  }
}

TEST(TextStream, RulesHoldAcrossRefills) {
  // Larger than one buffer, with carriage returns everywhere and 0x1A late.
  std::string input, expected;
  for (int i = 0; i < 200000; ++i) {
    input += "line\r\n";
    expected += "line\n";
  }
  input += "end\x1a" "never";
  expected += "end";
  common::TextStream stream;
  stream.attach_memory(input);
  EXPECT_EQ(read_all(stream), expected);
}

TEST(TextStream, PushBackOneByte) {
  common::TextStream stream;
  stream.attach_memory("ab");
  int a = stream.get();
  stream.unget(a);
  EXPECT_EQ(stream.get(), 'a');
  EXPECT_EQ(stream.get(), 'b');
  EXPECT_EQ(stream.get(), common::TextStream::kEnd);
  // Callers may hand back whatever get() returned without testing for the end first.
  stream.unget(common::TextStream::kEnd);  // does nothing
  EXPECT_EQ(stream.get(), common::TextStream::kEnd);
}

TEST(TextStream, PushBackRightAfterRefill) {
  std::string input(256 * 1024 + 1, 'x');
  input.back() = 'y';
  common::TextStream stream;
  stream.attach_memory(input);
  // Reads everything but the last byte, 262144 bytes of 'x', so that the 'y' pushed back below is
  // the first byte past that count.
  for (std::size_t i = 0; i + 1 < input.size(); ++i) stream.get();
  int y = stream.get();
  ASSERT_EQ(y, 'y');
  stream.unget(y);
  EXPECT_EQ(stream.get(), 'y');
}

TEST(TextStream, CannotOpenMissingFileOrDirectory) {
  common::TextStream stream;
  EXPECT_FALSE(stream.open_file("/nonexistent/file"));
  // Opening a directory for reading can succeed at system level, so the stream has to refuse it
  // itself. After both failures it reads as empty.
  EXPECT_FALSE(stream.open_file("/"));
  EXPECT_EQ(stream.get(), common::TextStream::kEnd);
}

// What is left of bytes in memory or of a regular file is known, also
// once part of it is read; of a pipe it is not.
TEST(TextStream, KnownBytesLeft) {
  common::TextStream stream;
  stream.attach_memory("abcdef");
  EXPECT_EQ(stream.known_bytes_left(), 6u);
  stream.get();
  EXPECT_EQ(stream.known_bytes_left(), 5u);

  // mkstemp writes the chosen name into this array, so it has to be writable; the same name is
  // then opened and removed.
  char path[] = "/tmp/calltools_known_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  close(fd);
  ASSERT_TRUE(stream.open_file(path));
  EXPECT_EQ(stream.known_bytes_left(), 10u);
  stream.get();
  EXPECT_EQ(stream.known_bytes_left(), 9u);
  stream.close();
  std::remove(path);

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  stream.attach_fd(pipe_ends[0]);
  // Nothing was written and the write end is still open, so the answer has to come without
  // reading: a read would block.
  EXPECT_EQ(stream.known_bytes_left(), std::nullopt);
  stream.close();
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// With size 4, "abc\n" fills a piece with three bytes and leaves the line feed as a piece of its
// own. Carriage returns are dropped before counting: "a\r\r\nb" with size 3 gives "a\n", exactly
// two bytes.
TEST(ReadPiece, PiecesEndAfterLineFeedOrAtSizeMinusOne) {
  EXPECT_EQ(read_pieces("ab\ncd", 512), (std::vector<std::string>{"ab\n", "cd"}));
  EXPECT_EQ(read_pieces("abcdefg\n", 4), (std::vector<std::string>{"abc", "def", "g\n"}));
  EXPECT_EQ(read_pieces("abc\n", 4), (std::vector<std::string>{"abc", "\n"}));
  EXPECT_EQ(read_pieces("\n\n", 4), (std::vector<std::string>{"\n", "\n"}));
  EXPECT_EQ(read_pieces("", 4), (std::vector<std::string>{}));
  EXPECT_EQ(read_pieces("a\r\r\nb", 3), (std::vector<std::string>{"a\n", "b"}));
}

TEST(ReadPiece, LongLineAcrossRefills) {
  std::string line(600000, 'n');
  auto pieces = read_pieces(line + "\n", 512);
  // 511 goes into 600001 bytes 1174 times with 87 left over, so there are 1175 pieces, the last
  // being 86 letters and the line feed.
  ASSERT_EQ(pieces.size(), 600001 / 511 + 1);
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].size(), 511u);
}

// The length bounds the text, but the first line feed or NUL within it ends it earlier: "ab\nc\0"
// gives "ab".
TEST(PieceText, EndsAtLineFeedOrNul) {
  EXPECT_EQ(common::piece_text("abc\n", 4), "abc");
  EXPECT_EQ(common::piece_text("abc", 3), "abc");
  EXPECT_EQ(common::piece_text("a\0c\n", 4), "a");
  EXPECT_EQ(common::piece_text("\0abc", 4), "");
  EXPECT_EQ(common::piece_text("ab\nc\0", 5), "ab");
}

TEST(NameOrder, UnsignedBytesAndPrefixesFirst) {
  using common::compare_names;
  EXPECT_LT(compare_names("Zeta", "alpha"), 0);
  EXPECT_LT(compare_names("alpha", "alpha2"), 0);
  EXPECT_LT(compare_names("Z", "_"), 0);
  EXPECT_LT(compare_names("_", "a"), 0);
  EXPECT_LT(compare_names("get", "getc"), 0);
  EXPECT_LT(compare_names("", "a"), 0);
  // Compared as signed chars, 0x80 would be negative and sort before 0x7f.
  EXPECT_LT(compare_names("a\x7f", "a\x80"), 0);
  EXPECT_LT(compare_names("a\x80", "a\xff"), 0);
  EXPECT_EQ(compare_names("same", "same"), 0);
}

// What a terminal is given for bytes written in the pieces shown, and for
// the same bytes written one at a time: the result must not depend on
// where a UTF-8 sequence is split.
std::string terminal_text(const std::vector<std::string>& pieces, bool byte_by_byte = false) {
  common::TerminalText text;
  std::string shown;
  auto put = [&](const char* bytes, std::size_t n) { shown.append(bytes, n); };
  for (const std::string& piece : pieces) {
    if (!byte_by_byte) text.write(piece, put);
    for (std::size_t i = 0; byte_by_byte && i < piece.size(); ++i) text.write(piece.substr(i, 1), put);
  }
  // Bytes of an unfinished sequence can be held back until more input decides them; finish gives
  // them out, as for the text that ends in \xe2\x82.
  text.finish(put);
  return shown;
}

// Escapes are three octal digits, so 0x9b becomes \233. Bytes 0x80 to 0x9f are escaped unless they
// belong to a valid sequence for a printable character; \xc2\x9b is valid UTF-8 but encodes a
// control, so both its bytes are escaped. Bytes from 0xa0 up stay as they are even in broken
// sequences.
TEST(TerminalText, ControlBytesVisibleOthersAsTheyAre) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"plain text\twith tabs\nand lines\n"}, "plain text\twith tabs\nand lines\n"},
      {{"title \x1b]0;x\x07, clear \x1b[2K, clipboard \x1b]52;c;aGk=\x07"},
       "title \\033]0;x\\007, clear \\033[2K, clipboard \\033]52;c;aGk=\\007"},
      {{std::string("nul \0 cr \r del \x7f us \x1f sp ", 25)}, "nul \\000 cr \\015 del \\177 us \\037 sp "},
      {{"csi in UTF-8 \xc2\x9b, split \xc2", "\x9b, a no-break space \xc2\xa0"},
       "csi in UTF-8 \\302\\233, split \\302\\233, a no-break space \xc2\xa0"},
      {{"euro \xe2\x82\xac, emoji \xf0\x9f\x98\x80, \xf4\x8f\xbf\xbf"},
       "euro \xe2\x82\xac, emoji \xf0\x9f\x98\x80, \xf4\x8f\xbf\xbf"},
      {{"lone \x9b and \x85, Latin-1 \xe9 and \xa0"}, "lone \\233 and \\205, Latin-1 \xe9 and \xa0"},
      {{"overlong \xe0\x80\x9b, surrogate \xed\xa0\x80, past U+10FFFF \xf4\x90\x80\x80, \xf5"},
       "overlong \xe0\\200\\233, surrogate \xed\xa0\\200, past U+10FFFF \xf4\\220\\200\\200, \xf5"},
      {{"cut at the end \xe2\x82"}, "cut at the end \xe2\\202"},
      {{"cut by a control \xe2\x1b[m"}, "cut by a control \xe2\\033[m"},
  };
  for (const auto& [pieces, expected] : cases) {
    EXPECT_EQ(terminal_text(pieces), expected) << pieces[0];
    EXPECT_EQ(terminal_text(pieces, true), expected) << pieces[0] << " (byte by byte)";
  }
}

// Escaping lengthens the text: each 9-byte line becomes 12 bytes, 12000 in all.
TEST(TerminalText, LongTextGoesOutWhole) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "name\x1b[2K\n";
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "name\\033[2K\n";
  EXPECT_EQ(terminal_text({text}), expected);
}

TEST(Output, CollectsInMemoryAcrossTheBuffer) {
  std::string sink;
  {
    common::Output out(&sink);
    std::string big(3 << 20, 'b');
    out.write("a");
    out.write(big);
    out.put('c');
    out.flush();
  }
  EXPECT_EQ(sink.size(), (3u << 20) + 2);
  EXPECT_EQ(sink.front(), 'a');
  EXPECT_EQ(sink.back(), 'c');
}

// Room in the buffer, of every size from none to more than the buffer
// holds, between writes: the bytes come out in order, those past a commit
// never.
TEST(Output, RoomAndCommitAmongWrites) {
  std::string sink, expected;
  {
    common::Output out(&sink);
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{3} << 20, std::size_t{7}}) {
      for (int round = 0; round < 300; ++round) {
        char* room = out.room(size + 3);
        // The letter changes with the round, so blocks written out of order or twice would show.
        std::string bytes(size, static_cast<char>('a' + round % 26));
        std::memcpy(room, bytes.data(), size);
        std::memcpy(room + size, "###", 3);  // put there, not committed
        out.commit(size);
        out.put('|');
        expected += bytes + "|";
        // One round is enough for the 3 MiB size; the 7-byte rounds after it check that small
        // writes still work.
        if (size > 5000) break;
      }
    }
    out.flush();
  }
  // Compared with == so that a failure does not print megabytes.
  EXPECT_TRUE(sink == expected);
}

TEST(Console, MessageFlushesOutputFirst) {
  std::string out, err;
  common::Console console(&out, &err);
  console.out().write("before\n");
  console.message({"Cannot open ", "x.c", "\n"});
  // No flush is called here: message itself must have pushed the earlier text out, which keeps the
  // two streams in order.
  EXPECT_EQ(out, "before\n");
  EXPECT_EQ(err, "Cannot open x.c\n");
}

TEST(RunGuarded, FatalAndExhaustedStorageGiveMessageAndStatus) {
  std::string out, err;
  common::Console console(&out, &err);
  // Built before the guarded call, so its text already exists when storage runs out. bad_alloc
  // yields this status and message, while a thrown Fatal brings its own.
  common::Fatal out_of_memory(1, {"prog: out of memory\n"});
  EXPECT_EQ(common::run_guarded(console, out_of_memory, []() -> int { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(err, "prog: out of memory\n");
  err.clear();
  EXPECT_EQ(common::run_guarded(console, out_of_memory, []() -> int { throw common::Fatal(3, {"x", "y\n"}); }), 3);
  EXPECT_EQ(err, "xy\n");
}

}  // namespace

namespace {

TEST(RunParts, RunsEveryPartOnceAndThrowsOnTheLowestFailure) {
  for (unsigned parts = 1; parts <= common::kMostParts; ++parts) {
    std::atomic<unsigned> ran[common::kMostParts] = {};
    common::run_parts(parts, [&](unsigned part) { ++ran[part]; });
    // Slots from parts upward must stay 0, which shows that no index outside the requested range
    // was run.
    for (unsigned part = 0; part < common::kMostParts; ++part) EXPECT_EQ(ran[part], part < parts ? 1u : 0u) << parts;
  }
  struct Failure {
    unsigned part;
  };
  try {
    common::run_parts(4, [](unsigned part) {
      // Parts 2 and 3 both fail, in either order of time; the caller must still see 2.
      if (part >= 2) throw Failure{part};
    });
    ADD_FAILURE() << "no failure thrown";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.part, 2u);
  }
  bool first = false, second = false;
  // The flags are plain bools, so reading them afterwards is sound only because both functions
  // have ended when run_alongside returns.
  common::run_alongside([&] { first = true; }, [&] { second = true; });
  EXPECT_TRUE(first && second);
}

// Tasks given at the same time run at the same time, each on a thread of
// its own; a thread that ended its task runs the next one given.
TEST(PooledThread, SimultaneousTasksOnThreadsOfTheirOwnAndThreadsUsedAgain) {
  constexpr unsigned kTasks = 3;
  std::atomic<unsigned> started = 0;
  std::atomic<bool> release = false;
  std::thread::id ids[kTasks];
  {
    common::PooledThread threads[kTasks];
    for (unsigned i = 0; i < kTasks; ++i)
      threads[i] = common::PooledThread([&, i] {
        // Stored before the count goes up, so all ids are in place once started reaches kTasks.
        // Each task has its own slot, chosen by the copied i.
        ids[i] = std::this_thread::get_id();
        ++started;
        while (!release) std::this_thread::yield();  // every task holds its thread until all have begun
      });
    while (started < kTasks) std::this_thread::yield();
    // Reached only if all tasks run at once; a pool that queued them would hang here rather than
    // fail.
    release = true;
  }
  std::set<std::thread::id> distinct(ids, ids + kTasks);
  EXPECT_EQ(distinct.size(), kTasks);
  EXPECT_FALSE(distinct.contains(std::this_thread::get_id()));

  // Each thread has its own counter, so the second task sees one more than the first only if the
  // same thread ran both; a fresh thread would count 1 again.
  static thread_local unsigned tasks_run = 0;
  unsigned seen[2] = {};
  for (unsigned& count : seen) {
    common::PooledThread thread([&] { count = ++tasks_run; });
    // Waits for the task, so that count is written and the thread is free before the next one is
    // given.
    thread.join();
  }
  EXPECT_EQ(seen[1], seen[0] + 1);
}

}  // namespace
