/*
 * Runs the token reader over short sources held in memory and compares what it gives with tokens
 * written as text. scan does the work of a caller: it asks for tokens until the end of input,
 * tracks the brace depth from the braces it gets, and tells the reader before each call whether it
 * stands at depth 0. The table covers sources that end without a message; the tests after it cover
 * unclosed constants and repeated calls at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callscan/token_reader.h"

namespace {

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
  // The depth is compared anew for each call, so a brace changes how the very next token is read.
  // The end token stops the loop and is not recorded.
  for (int token; (token = reader.next_token(in, depth == 0, define_switch)) != callscan::kEndOfInput;) {
    if (!result.tokens.empty()) result.tokens += ' ';
    result.tokens += std::to_string(token);
    if (token == callscan::kNameToken) {
      result.tokens += ':';
      result.tokens += reader.name();
    }
    if (token == callscan::kOpenBrace) ++depth;
    // The depth may fall below 0 and is not held there; the reader is then told that it is not at
    // depth 0, just as inside braces.
    if (token == callscan::kCloseBrace) --depth;
  }
  result.messages = err;
  return result;
}

// The last two fields have defaults, so a case names them only when it needs the define switch or
// another starting depth.
struct TokenCase {
  const char* what;
  std::string source;
  std::string tokens;
  bool define_switch = false;
  int start_depth = 0;
};

// GoogleTest finds this by the argument's type and shows the description in place of the bytes of
// the struct.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.what; }

class NextToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(NextToken, GivesTheseTokens) {
  const TokenCase& c = GetParam();
  Scan result = scan(c.source, c.define_switch, c.start_depth);
  EXPECT_EQ(result.tokens, c.tokens) << c.what;
  // Since no message is allowed here, a source with an unclosed constant cannot join the table.
  EXPECT_EQ(result.messages, "") << c.what;
}

// In the expected texts 1 is an opening brace, 2 a closing one and 3 a name. With "int f() {" the
// name comes first and the brace from the following call, whereas "int f();" at depth 0 gives
// nothing. The literal with byte 0x80 is in two parts because c and d are hexadecimal digits and
// would otherwise join the escape. Tests are named by index, as the descriptions hold characters
// that a test name may not, so a case put in the middle renumbers those after it.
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
    [](const ::testing::TestParamInfo<TokenCase>& info) { return "case" + std::to_string(info.index); });

TEST(NextTokenEnd, UnclosedConstantGivesOneMessage) {
  EXPECT_EQ(scan("{ \"abc").messages, "Unexpected EOF!\n");
  // The input ends right after the backslash, so the escaped character is missing as well, and
  // still there is one message.
  EXPECT_EQ(scan("'\\").messages, "Unexpected EOF!\n");
  // A quote inside a comment opens no constant, so this end is silent.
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
  // Asking again at the end must give the same answer, not a stale token.
  EXPECT_EQ(reader.next_token(in, true, false), callscan::kEndOfInput);
}

}  // namespace
