// The light C lexer: finds braces and names followed by "(", skipping block
// comments, string and character constants, declarations with empty
// parentheses at brace depth 0 and, under the define switch, the rest of
// macro definition lines.
//
// It is this state machine, run afresh by every call of next_token; the
// comments of token_reader.cpp name its states.
//   Start:         the end gives kEndOfInput; white space is passed over;
//                  "{" and "}" are tokens; "/" goes to Slash, a quote to
//                  Constant, a name start byte to Name; any other byte is
//                  passed over.
//   Slash:         "*" opens a Comment; any other byte is read afresh.
//   Comment:       everything up to a "*", which goes to Star; the end of
//                  input ends it silently.
//   Star:          "/" ends the comment; any other byte is Comment again.
//   Constant:      up to the quote that opened it; a backslash goes to
//                  Escape; the end of input says "Unexpected EOF!".
//   Escape:        the next byte, whatever it is, is skipped.
//   Name:          letters, digits and "_" (199 kept); then After name.
//   After name:    white space is passed over; "(" is the name's token, at
//                  brace depth 0 only after the Open test; under the define
//                  switch the name define goes to Define line; any other
//                  byte is read afresh.
//   Open:          white space passed over; ")" goes to Closed, anything
//                  else is read afresh and the name is a token.
//   Closed:        white space passed over; ";" makes "name ( ) ;" a
//                  declaration, no token; anything else is read afresh and
//                  the name is a token.
//   Define line:   the follower is dropped, then everything up to the line
//                  feed, which is read afresh; a backslash goes to Define
//                  escape.
//   Define escape: the next byte, whatever it is, is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/call_list.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace callscan {

enum Token : int {
  kEndOfInput = -1,
  kOpenBrace = 1,
  kCloseBrace = 2,
  kNameToken = 3,  // a name followed by "("; the name is in name()
};

// Where a block of input is classified into bit masks. The reader takes the
// fastest path the processor has; tests may pick each one there is, to see
// that they agree.
enum class BlockPath { kAvx2, kSse2, kPlain };

// Chooses the path for every reader from now on; false (and no change) when
// the processor or the build lacks it.
bool use_block_path(BlockPath path);
BlockPath block_path();

class TokenReader;

// Takes the name tokens of a whole stream, with the brace depth each one
// stands at.
class NameSink {
 public:
  virtual void name_token(const TokenReader& reader, std::int64_t depth) = 0;

 protected:
  ~NameSink() = default;
};

class TokenReader {
 public:
  // messages receives "Unexpected EOF!\n".
  explicit TokenReader(common::Console& messages) : messages_(messages) {}

  // Reads the next brace or name token, or the end, from where the previous
  // call stopped. Everything between them gives no token and is passed
  // over in the same call: white space, comments, constants, names not
  // followed by "(", declarations with empty parentheses, skipped macro
  // definition lines and every other byte. at_depth_zero enables the
  // declaration test; define_switch the skipping of macro definition lines.
  //
  // Between calls the stream must be left alone; a stream that was read
  // or refilled elsewhere is noticed only when its position moved.
  Token next_token(common::TextStream& in, bool at_depth_zero, bool define_switch);

  // The same walk over the whole stream, with the braces counted on the way
  // instead of given as tokens: each name token goes to the sink with the
  // brace depth (it may go below 0, and starts at 0), and the declaration
  // test is made where it is 0. Returns the depth at the end.
  std::int64_t scan_names(common::TextStream& in, bool define_switch, NameSink& sink);

  // The name of the last name token: at most 199 bytes; a longer name in
  // the source is cut to its first 199. Its place is the stream's mark
  // (TextStream::marked_line).
  std::string_view name() const { return {name_, name_length_}; }
  // The call-list line of the last name token: the name and a line feed,
  // after a tab when it is a call.
  std::string_view line(bool call) const { return {name_ - call, name_length_ + 1 + call}; }

  // One block of input as bit masks, bit i for the byte at block + i.
  struct Masks {
    std::uint64_t significant = 0;  // "(", braces, "/", quotes, and "d" under the define switch
    std::uint64_t white = 0;        // blank, tab, line feed
    std::uint64_t name = 0;         // letters, digits, "_"
  };

 private:
  enum class Decision { kToken, kNoToken };

  template <bool kCountBraces>
  Token walk(common::TextStream& in, std::int64_t& depth, bool define_switch, NameSink* sink);

  void classify_at(const char* at, const char* end);
  void next_block(const char* end);
  const char* name_run_before_block(const char* from) const;
  void locate(common::TextStream& in);
  int get(common::TextStream& in);
  int skip_white(common::TextStream& in, int c);
  bool name_before(common::TextStream& in, const char* from, const char* paren, const char* end);
  void copy_name(const char* start, std::size_t length, const char* end);
  static const char* pending_name(const char* from, const char* end);
  static bool begins_define(const char* from, const char* p, const char* end);
  void skip_comment_or_slash(common::TextStream& in);
  void skip_constant(common::TextStream& in, int quote);
  Decision read_name(common::TextStream& in, bool at_depth_zero, bool define_switch);
  bool is_empty_declaration(common::TextStream& in);
  void skip_define_line(common::TextStream& in);

  common::Console& messages_;
  // Names are copied in whole chunks, so the buffer has room for the last
  // chunk of a cut name. The name stands after a tab and ends with a line
  // feed, so that its line is there to write in one piece.
  static constexpr std::size_t kNameChunk = 32;
  char line_[1 + (call_list::kMaxNameLength + kNameChunk) / kNameChunk * kNameChunk] = {call_list::kCallMark};
  char* const name_ = line_ + 1;
  std::size_t name_length_ = 0;

  // The blocks of 64 bytes (one of fewer at the end of the buffer)
  // classified last, from batch_ on, and the current one among them, whose
  // masks_ keep only the bytes not yet read. They hold while the buffer is
  // the one they were made from: stale_ is set whenever the stream may have
  // been refilled, and a call that finds the stream elsewhere than where
  // the last one left it classifies afresh.
  static constexpr unsigned kBatch = 8;
  Masks batch_masks_[kBatch];
  const char* batch_ = nullptr;
  unsigned batch_blocks_ = 0;
  unsigned block_index_ = 0;
  const common::TextStream* stream_ = nullptr;
  const char* block_ = nullptr;
  const char* block_end_ = nullptr;  // the end of the buffer's data when classified
  const char* left_at_ = nullptr;
  bool block_define_ = false;
  bool stale_ = true;
  Masks masks_;
};

}  // namespace callscan
