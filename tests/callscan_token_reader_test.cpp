// The token reader reads straight from the stream's buffer and looks ahead
// for the bytes that matter. Here it is checked against a plain reader
// that follows the state table byte by byte, on random and hand-made
// inputs, with buffer boundaries put at every kind of place and with and
// without the define switch, through every block path the processor has
// (AVX2, SSE2 and the plain loop); and then on a table of single cases,
// each with the tokens it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "callscan/token_reader.h"
#include "common/output.h"
#include "common/text_stream.h"
#include "e2e.h"

namespace {

// The state table, one byte at a time with one byte of push-back, over the
// text as the stream gives it (carriage returns dropped, 0x1A ends it).
class PlainReader {
 public:
  explicit PlainReader(std::string_view raw) {
    for (char c : raw) {
      if (c == '\x1a') break;
      if (c != '\r') text_ += c;
    }
  }

  // Returns -1, 1, 2, 3 (name in name) or 4, as the state table says.
  int next_token(bool at_depth_zero, bool define_switch, std::string& name, std::string& messages) {
    // Start
    int c = get();
    if (c == kEnd) return -1;
    // White
    while (is_white(c)) c = get();
    if (c == '{') return 1;
    if (c == '}') return 2;
    if (c == '/') {
      // Slash
      c = get();
      if (c != '*') {
        unget(c);
        return 4;
      }
      for (;;) {
        // Comment
        c = get();
        if (c == kEnd) return 4;
        if (c != '*') continue;
        // Star
        c = get();
        if (c == '/') return 4;
        unget(c);
      }
    }
    if (c == '\'' || c == '"') {
      const int quote = c;
      for (;;) {
        // Constant
        c = get();
        if (c == quote) return 4;
        if (c == '\\') {
          get();  // Escape: any byte, or the end
          continue;
        }
        if (c == kEnd) {
          messages += "Unexpected EOF!\n";
          return 4;
        }
      }
    }
    if (is_name_start(c)) {
      // Name
      name.clear();
      while (is_name_continuation(c)) {
        if (name.size() < 199) name += static_cast<char>(c);
        c = get();
      }
      // After name
      while (is_white(c)) c = get();
      if (c == '(') {
        if (!at_depth_zero) return 3;
        // Open
        c = get();
        while (is_white(c)) c = get();
        if (c == ')') {
          // Closed
          c = get();
          while (is_white(c)) c = get();
          if (c == ';') return 4;
        }
        unget(c);
        return 3;
      }
      if (define_switch && name == "define") {
        for (;;) {
          // Define line
          c = get();
          if (c == '\n' || c == kEnd) {
            unget(c);
            return 4;
          }
          if (c == '\\') get();  // Define escape
        }
      }
      unget(c);
      return 4;
    }
    return 4;
  }

 private:
  static constexpr int kEnd = -1;
  static bool is_white(int c) { return c == ' ' || c == '\t' || c == '\n'; }
  static bool is_name_start(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool is_name_continuation(int c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

  int get() { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : kEnd; }
  void unget(int c) {
    if (c != kEnd) --at_;
  }

  std::string text_;
  std::size_t at_ = 0;
};

// What the driver sees: braces, names with their bytes, and the messages
// in the order they come. Counted: what it sees when the reader counts the
// braces itself, each name with the depth it stands at and the depth at the
// end.
std::string plain_events(std::string_view input, bool define_switch, bool counted = false) {
  PlainReader reader(input);
  std::string events, name, messages;
  long depth = 0;
  for (;;) {
    int token = reader.next_token(depth == 0, define_switch, name, messages);
    events += messages;
    messages.clear();
    if (token == -1) break;
    if (token == 1) ++depth, events += counted ? "" : "{\n";
    if (token == 2) --depth, events += counted ? "" : "}\n";
    if (token == 3) events += "name " + name + (counted ? " at " + std::to_string(depth) : "") + "\n";
  }
  return counted ? events + "depth " + std::to_string(depth) + "\n" : events;
}

// Collects what the counting walk hands on, as plain_events writes it.
class EventSink : public callscan::NameSink {
 public:
  EventSink(std::string& events, const std::string& err) : events_(events), err_(err) {}
  void name_token(const callscan::TokenReader& reader, std::int64_t depth) override {
    messages();
    events_ += "name " + std::string(reader.name()) + " at " + std::to_string(depth) + "\n";
  }
  void messages() {
    events_ += err_.substr(seen_);
    seen_ = err_.size();
  }

 private:
  std::string& events_;
  const std::string& err_;
  std::size_t seen_ = 0;
};

std::string fast_events(std::string_view input, std::size_t refill_size, bool define_switch, bool counted = false) {
  std::string out, err;
  common::Console console(&out, &err);
  callscan::TokenReader reader(console);
  common::TextStream in;
  in.attach_memory(input, refill_size);
  std::string events;
  if (counted) {
    EventSink sink(events, err);
    std::int64_t depth = reader.scan_names(in, define_switch, sink);
    sink.messages();
    // The end stays the end.
    if (reader.scan_names(in, define_switch, sink) != 0) events += "names after the end\n";
    return events + "depth " + std::to_string(depth) + "\n" + out;
  }
  std::size_t messages_seen = 0;
  long depth = 0;
  for (;;) {
    int token = reader.next_token(in, depth == 0, define_switch);
    events += err.substr(messages_seen);
    messages_seen = err.size();
    if (token == callscan::kEndOfInput) break;
    if (token == callscan::kOpenBrace) ++depth, events += "{\n";
    if (token == callscan::kCloseBrace) --depth, events += "}\n";
    if (token == callscan::kNameToken) events += "name " + std::string(reader.name()) + "\n";
  }
  // The end stays the end.
  if (reader.next_token(in, depth == 0, define_switch) != callscan::kEndOfInput) events += "token after the end\n";
  return events + out;  // nothing may go to standard output
}

// Refill sizes that put boundaries everywhere: one byte, odd small sizes,
// sixteen and 64 bytes (a vector and a classified block) and either side
// of them, and whole buffers.
const std::size_t kRefillSizes[] = {1, 2, 3, 5, 15, 16, 17, 31, 63, 64, 65, 127, 0};

const char* path_name(callscan::BlockPath path) {
  switch (path) {
    case callscan::BlockPath::kAvx2: return "AVX2";
    case callscan::BlockPath::kSse2: return "SSE2";
    case callscan::BlockPath::kPlain: return "plain";
  }
  return "?";
}

// The block paths this processor can take; the plain one always.
std::vector<callscan::BlockPath> block_paths() {
  std::vector<callscan::BlockPath> paths;
  const callscan::BlockPath chosen = callscan::block_path();
  for (auto path : {callscan::BlockPath::kAvx2, callscan::BlockPath::kSse2, callscan::BlockPath::kPlain})
    if (callscan::use_block_path(path)) paths.push_back(path);
  callscan::use_block_path(chosen);
  return paths;
}

// Puts back the path the reader chose for itself, whatever a test did.
class PathGuard {
 public:
  PathGuard() : chosen_(callscan::block_path()) {}
  ~PathGuard() { callscan::use_block_path(chosen_); }
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;

 private:
  callscan::BlockPath chosen_;
};

void expect_same(const std::string& input, const std::string& label) {
  static const std::vector<callscan::BlockPath> paths = block_paths();
  PathGuard guard;
  for (bool define_switch : {false, true}) {
    std::string expected = plain_events(input, define_switch);
    std::string expected_counted = plain_events(input, define_switch, true);
    for (callscan::BlockPath path : paths) {
      ASSERT_TRUE(callscan::use_block_path(path));
      for (std::size_t refill_size : kRefillSizes) {
        ASSERT_EQ(fast_events(input, refill_size, define_switch), expected)
            << label << ", " << path_name(path) << " path, refill size " << refill_size
            << (define_switch ? ", define switch on" : "") << "\ninput: " << testing::PrintToString(input.substr(0, 400));
        ASSERT_EQ(fast_events(input, refill_size, define_switch, true), expected_counted)
            << label << ", braces counted by the reader, " << path_name(path) << " path, refill size " << refill_size
            << (define_switch ? ", define switch on" : "") << "\ninput: " << testing::PrintToString(input.substr(0, 400));
      }
    }
  }
}

TEST(CallscanTokenReader, ThePlainPathIsAlwaysThereAndTheChoiceSticks) {
  PathGuard guard;
  const std::vector<callscan::BlockPath> paths = block_paths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.back(), callscan::BlockPath::kPlain);
  for (callscan::BlockPath path : paths) {
    ASSERT_TRUE(callscan::use_block_path(path));
    EXPECT_EQ(callscan::block_path(), path);
  }
#if defined(__x86_64__)
  EXPECT_NE(std::find(paths.begin(), paths.end(), callscan::BlockPath::kSse2), paths.end());
#endif
}

TEST(CallscanTokenReader, EveryByteValueAtEveryPlaceOfABlock) {
  // Each byte value in front of, inside, after a name and before "(", at
  // each of the 64 places of a block, so that every lane of every
  // classifier sees it.
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    std::string unit = std::string("{a") + c + "b (" + c + " x" + c + "(" + c + "d" + c + "efine f(1)\n}";
    for (std::size_t shift = 0; shift < 64; shift += 7) {
      expect_same(std::string(shift, 'q') + " " + unit + unit, "byte " + std::to_string(value));
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Pieces that lead the reader into every state and out of it again.
const std::vector<std::string> kPieces = {
    " ", "\t", "\n", "\r", "  \n\t ", "{", "}", "(", ")", ";", ",", "*", "/", "/*", "*/", "**/", "\\", "'", "\"",
    "\\\"", "\\'", "\\\\", "#", "0", "12", "0x1F", "a", "_", "f", "foo", "Bar_9", "d", "de", "def", "define",
    "defined", "undefine", "define(", "#define M(a) a\\\n+ b", "#define N 1\n", "f()", "f ( ) ;", "f(\n)\n;",
    "f(void);", "f() {", "g(x)", "exit(", "sizeof(", "\x80", "\xff", std::string(1, '\0'), "\x0c", "\x0b",
    "//", "// f(x)\n", "/* { f( */", "'{'", "\"}\"", "'\\''", std::string(198, 'n'), std::string(199, 'm'),
    std::string(200, 'k'), std::string(300, 'L') + "(", std::string(40, ' '), std::string(20, '*'),
};

std::string random_input(std::mt19937& random, std::size_t pieces) {
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::uniform_int_distribution<int> rare(0, 999);
  std::string input;
  for (std::size_t i = 0; i < pieces; ++i) {
    input += kPieces[pick(random)];
    if (rare(random) == 0) input += '\x1a';  // ends the input early
  }
  return input;
}

TEST(CallscanTokenReader, AgreesWithTheStateTableOnRandomInput) {
  std::mt19937 random(20261220);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  for (int round = 0; round < 1500; ++round) {
    std::string input = random_input(random, length(random));
    expect_same(input, "random input " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST(CallscanTokenReader, AgreesWithTheStateTableOnRandomBytes) {
  // Bytes drawn mostly from those that matter, so that states change often.
  const std::string alphabet = " \t\n\r{}()/;*'\"\\#_adefinx09\x80\xff";
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 120);
  for (int round = 0; round < 1500; ++round) {
    std::string input;
    for (std::size_t n = length(random); n > 0; --n) input += alphabet[pick(random)];
    expect_same(input, "random bytes " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST(CallscanTokenReader, AgreesWithTheStateTableOnHandMadeInput) {
  const std::vector<std::string> inputs = {
      "",
      "   ",
      "f(",
      "f",
      "f   \n  ",
      "f \n (",
      "x = f /* c */ (1);",
      "{ f(); g (x); h\n(y); }",
      "int f();\nint g( ) ;\nint h(void);\nint k() { m(); }",
      "extern int f(), g();",
      "}} f(); {{ g(); }}}",
      "0x1Fab(1) 12ab(2) 99(3) a.b(4) a->b (5)",
      "\"unclosed { f(",
      "'x",
      "\"\\",
      "/* unclosed f(",
      "/* ** f() ***/ g(x)",
      "#define MAX(a, b) ((a) > (b) ? (a) : (b))\nint f(x) { return MAX(x, 1); }",
      "#define LONG(a) \\\n  do { g(a); } \\\n  while (0)\nh(1);",
      "#define X\n(y)",
      "#define\\\nf(x)",
      "xdefine f(1) 0define g(2) define(3) defined(X) define",
      "#if defined(CONFIG_X)\nint f(void);\n#endif",
      "{ 'a' '{' '\\'' \"}\" \"\\\"\" f(); }",
      "a\r\nb\r(\r\n)",
      "f(\x1a g(",
      std::string(199, 'a') + "(" + std::string(200, 'b') + "(" + std::string(1000, 'c') + " (",
      std::string(5000, ' ') + "f" + std::string(5000, '\n') + "(",
      std::string(3000, '*') + "/" + "/*" + std::string(3000, '*') + "/f(",
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) expect_same(inputs[i], "hand-made input " + std::to_string(i));
}

TEST(CallscanTokenReader, NamesAcrossEveryBufferBoundary) {
  // One name of each interesting length, moved byte by byte across a
  // boundary, followed by white space and "(" or by something else.
  for (std::size_t length : {1, 6, 15, 16, 17, 199, 200}) {
    for (const char* after : {"(", " (", "\n\n(", " x", "", "()", " ( ) ;"}) {
      for (std::size_t shift = 0; shift < 20; ++shift) {
        std::string input = std::string(shift, ' ') + "{" + std::string(length, 'n') + after;
        std::string define = std::string(shift, ' ') + "define" + after + "\nf(1)";
        expect_same(input, "name of " + std::to_string(length) + " bytes");
        expect_same(define, "define");
      }
    }
  }
}

TEST(CallscanTokenReader, LongInputsWithoutSignificantBytes) {
  // Many names and no "(" at all, and one long name at the end of a long
  // run: the look-ahead must stay linear and still find the last name.
  std::string names;
  for (int i = 0; i < 200000; ++i) names += "ab ";
  names += "cd\n\n(";
  std::string digits = std::string(300000, '7') + "x" + std::string(300000, '8') + "(";
  for (const std::string* input : {&names, &digits}) {
    for (bool define_switch : {false, true}) {
      std::string expected = plain_events(*input, define_switch);
      EXPECT_EQ(fast_events(*input, 0, define_switch), expected);
      EXPECT_EQ(fast_events(*input, 4093, define_switch), expected);
    }
  }
}

// --- Each kind of text on its own: the tokens that the reader gives for it.

// Tokens of a source, with the name after each name token, e.g. "3:f 1 2".
// Brace depth is kept as the scanner keeps it.
struct Scan {
  std::string tokens;
  std::string messages;
};

Scan scan(const std::string& source, bool define_switch = false, int start_depth = 0) {
  std::string out, err;
  common::Console console(&out, &err);
  callscan::TokenReader reader(console);
  common::TextStream in;
  in.attach_memory(source);
  Scan result;
  int depth = start_depth;
  for (int token; (token = reader.next_token(in, depth == 0, define_switch)) != callscan::kEndOfInput;) {
    if (!result.tokens.empty()) result.tokens += ' ';
    result.tokens += std::to_string(token);
    if (token == callscan::kNameToken) {
      result.tokens += ':';
      result.tokens += reader.name();
    }
    if (token == callscan::kOpenBrace) ++depth;
    if (token == callscan::kCloseBrace) --depth;
  }
  result.messages = err;
  return result;
}

struct TokenCase {
  const char* what;
  std::string source;
  std::string tokens;
  bool define_switch = false;
  int start_depth = 0;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.what; }

class NextToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(NextToken, GivesTheseTokens) {
  const TokenCase& c = GetParam();
  Scan result = scan(c.source, c.define_switch, c.start_depth);
  EXPECT_EQ(result.tokens, c.tokens) << c.what;
  EXPECT_EQ(result.messages, "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    , NextToken,
    ::testing::Values(
        TokenCase{"name, blanks and a line feed before (", "{ f  \n (", "1 3:f"},
        TokenCase{"comment between name and ( hides the call", "{ f /* x */ (", "1"},
        TokenCase{"declaration with empty parentheses", "int f();", ""},
        TokenCase{"declaration spread over lines", "int f( \n ) \n ;", ""},
        TokenCase{"definition: { returned by the next call", "int f() {", "3:f 1"},
        TokenCase{"prototype with parameters", "int f(void);", "3:f"},
        TokenCase{"below depth 0 no declaration test", "f();", "3:f", false, -1},
        TokenCase{"inside braces no declaration test", "{ int g(); }", "1 3:g 2"},
        TokenCase{"declaration list: only the first", "extern int f(), g();", "3:f"},
        TokenCase{"braces and names in comments", "/* { f( } */", ""},
        TokenCase{"braces and names in strings", "\"{ f( \\\" }\"", ""},
        TokenCase{"character constants", "'{' '\\'' '}' x", ""},
        TokenCase{"escaped backslash ends the string", "\"a\\\\\" {", "1"},
        TokenCase{"other quote inside a constant", "\"'{'\" {", "1"},
        TokenCase{"constant runs over line ends", "\"a\n{\n\" }", "2"},
        TokenCase{"two stars and a slash end a comment", "/* x **/ g(", "3:g"},
        TokenCase{"comments do not nest", "/* /* */ h(", "3:h"},
        TokenCase{"a star then a non-slash stays inside", "/* * / */ k(", "3:k"},
        TokenCase{"line comment is not recognised", "// f(x)\n", "3:f"},
        TokenCase{"lone slash", "a / b(", "3:b"},
        TokenCase{"macro without the define switch", "#define MAX(a,b) ((a)>(b))", "3:MAX"},
        TokenCase{"macro under the define switch", "#define MAX(a,b) ((a)>(b))\nf(", "3:f", true},
        TokenCase{"continued macro under the define switch", "#define M(a) \\\n g(a) \\\n h(a)\nf(", "3:f", true},
        TokenCase{"define followed by ( is a name token", "define(x)", "3:define", true},
        TokenCase{"bare define skips the next line", "#define\nf(x)\ng(", "3:g", true},
        TokenCase{"defined in a conditional", "#if defined(X)", "3:defined"},
        TokenCase{"number: letters after a digit form a name", "0x1F(", "3:x1F"},
        TokenCase{"byte 0x80 ends a name", "ab\x80" "cd(", "3:cd"},
        TokenCase{"form feed is not white", "{ f\f(", "1"},
        TokenCase{"name at the end of input", "f", ""},
        TokenCase{"unclosed comment ends silently", "{ /* f(", "1"},
        TokenCase{"name of 199 bytes is kept whole", std::string(199, 'n') + "(",
                  "3:" + std::string(199, 'n')},
        TokenCase{"longer name is cut to 199 bytes", std::string(500, 'm') + "(",
                  "3:" + std::string(199, 'm')}),
    [](const ::testing::TestParamInfo<TokenCase>& info) {
      return e2e::case_name(info.param.what, "NextToken", "GivesTheseTokens");
    });

TEST(NextTokenEnd, UnclosedConstantGivesOneMessage) {
  EXPECT_EQ(scan("{ \"abc").messages, "Unexpected EOF!\n");
  EXPECT_EQ(scan("'\\").messages, "Unexpected EOF!\n");
  EXPECT_EQ(scan("/* \"abc").messages, "");
}

TEST(NextTokenEnd, EveryCallConsumesAndEndRepeats) {
  std::string out, err;
  common::Console console(&out, &err);
  callscan::TokenReader reader(console);
  common::TextStream in;
  in.attach_memory("  \n");
  // White space gives no token: the first call already meets the end.
  EXPECT_EQ(reader.next_token(in, true, false), callscan::kEndOfInput);
  EXPECT_EQ(reader.next_token(in, true, false), callscan::kEndOfInput);
}

}  // namespace
