// Finds, in the tokens of today's C, the function definitions and the calls
// in their bodies (callscan -m).
//
// At file scope a declaration is followed token by token. A name and "("
// start a parameter list; when the list's ")" is followed by "{" (after
// attribute words, annotation macros, or old-style parameter declarations
// when the list holds names only) the name is defined and the "{" opens its
// body. A ";", "," or "=" after the list makes it a prototype, a
// declaration list or an initialised object instead. Any other "{" at file
// scope opens data (a structure, union or enumeration, an initialiser)
// that gives no lines; extern "C" { ... } is passed through.
//
// In a body, a name and "(" is a call unless the name is a word of the
// table in c_words.h, a member reached with "." or "->", or a declarator:
// a name that follows a type word or another name.
//
// A conditional group is read as the compiler reads one of its branches:
// every branch starts from the state at "#if", and after "#endif" the state
// is the one at the end of the first branch that is compiled. "#if 0" and
// "#elif 0" branches are passed over whole, and so are the branches after
// one that is compiled for sure ("#if 1" from a configuration).
//
// Under located lists the finder also writes macros (macro_definition.cpp)
// and, on request, references: names used as values (value_uses.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "callscan/c_lexer.h"
#include "callscan/c_words.h"
#include "callscan/value_uses.h"

namespace callscan {

// Where the finder's lines go; a definition line that the receiver drops
// takes the calls of its body with it. Line numbers are those of the
// names, 0 unless the finder locates them; is_static tells that the
// definition's words before its name hold static.
class LineSink {
 public:
  virtual bool definition(std::string_view name, std::uint64_t line, bool is_static) = 0;
  virtual void call(std::string_view name, std::uint64_t line) = 0;
  // A macro is a definition whose calls follow; a reference belongs to the
  // body before it (in_body) or to none.
  virtual bool macro(std::string_view name, std::uint64_t line) = 0;
  virtual void reference(std::string_view name, std::uint64_t line, bool in_body) = 0;

 protected:
  ~LineSink() = default;
};

// A line of a macro that waits for the end of the body it stands in.
struct HeldLine {
  enum class Kind : unsigned char { kMacro, kCall, kReference };
  Kind kind;
  std::uint64_t line;
  std::size_t name_start;  // in the finder's held names
  std::size_t name_length;
};

class FunctionFinder {
 public:
  // Reads the whole stream that the lexer has been started on.
  void scan(CLexer& lexer, LineSink& sink);

  // Blocks are skimmed (see block_skimmer.cpp) unless this is switched
  // off: then every byte goes through the lexer, the plain reading that
  // the skimmer must agree with.
  void set_skim_blocks(bool on) { skim_blocks_ = on; }
  // Gives each line the line number of its name (callscan -n); the stream
  // must count lines.
  void set_locate(bool on) { locate_ = on; }
  // Writes the macros that "#define" lines define; the lexer must read
  // defines (CLexer::set_read_defines).
  void set_macros(bool on) { macros_ = on; }
  // Writes references; blocks are then read plainly, token by token.
  void set_references(bool on) { references_ = on; }

 private:
  // What stood last: a punctuation mark or a word of some kind.
  enum class Last : unsigned char { kPunctuation, kMember, kCloseParen, kWord };
  // The file-scope declaration being read.
  enum class Phase : unsigned char {
    kScan,       // before any parameter list
    kParameters,  // inside the list of the candidate
    kAfter,      // after its ")"
    kOldStyle,   // in the declarations of an old-style definition
  };
  enum class Tag : unsigned char { kNone, kWord, kName };
  enum class Extern : unsigned char { kNone, kWord, kString };

  struct State {
    std::int64_t linkage_depth = 0;  // extern "C" blocks open at file scope
    std::int64_t block_depth = 0;    // within the outermost block; 0 at file scope
    bool in_body = false;            // that block is a function's body
    bool body_written = false;       // and its definition line was written
    std::size_t body_name_length = 0;
    char body_name[call_list::kMaxNameLength + 1];  // the function whose body it is
    std::int64_t opaque_depth = 0;   // within a group that holds nothing
    std::int64_t bracket_depth = 0;  // within "[ ... ]" at file scope
    bool opaque_pending = false;     // an opaque word waits for its group
    Last last = Last::kPunctuation;
    WordKind last_word = WordKind::kName;
    Last before_name = Last::kPunctuation;  // what stood before the last word
    WordKind before_name_word = WordKind::kName;

    Phase phase = Phase::kScan;
    std::int64_t paren_depth = 0;
    bool names_only = true;   // the list holds names and commas only
    bool values_only = true;  // or numbers, constants and operators only
    bool name_in_slot = false;
    int words_after = 0;  // words after the list's ")" (attributes aside)
    bool assigned = false;
    Tag tag = Tag::kNone;
    Extern extern_state = Extern::kNone;
    std::size_t candidate_length = 0;
    bool has_candidate = false;
    bool static_seen = false;  // the word static, outside parameter lists
    bool candidate_static = false;
    std::uint64_t candidate_line = 0;
    char candidate[call_list::kMaxNameLength + 1];
  };

  // One conditional group that is open.
  struct Group {
    State at_if;
    State after_first;
    bool first_done = false;  // a compiled branch has ended
    bool in_compiled = false;  // the branch being read is compiled
    bool taken = false;  // a branch is compiled for sure: the later ones are not
  };

  // What stands last before a point, for telling calls from declarators.
  struct Context {
    Last last;
    WordKind word;
    bool opaque_pending;
  };

  static bool is_call(Last before, WordKind before_word);
  // The line of the last name read, and of a name in the buffer; 0 unless located.
  std::uint64_t last_name_line() const { return name_line_ != 0 ? name_line_ : mark_line(); }
  // The line of the name the lexer read last.
  std::uint64_t mark_line() const { return locate_ ? lexer_->stream().marked_line() : 0; }
  std::uint64_t line_at(const char* p) const { return locate_ ? lexer_->stream().line_at(p) : 0; }
  void token(CToken t);
  void word(WordKind kind);
  void open_brace();
  void open_body();
  void close_brace();
  void body_token(CToken t);
  void file_token(CToken t);
  void open_parameters(bool named);
  void take_candidate();
  void open_opaque_group();
  void reset_declaration();
  // Conditional groups; false when the input ended in a skipped branch.
  bool directive(CToken d);
  void open_group(bool compiled, bool taken);
  bool next_branch(bool compiled, bool taken = false);
  bool branch_taken() const;
  void close_group();

  // Macros and references, in macro_definition.cpp.
  void read_define();
  void hold_or_write(HeldLine::Kind kind, std::string_view name, std::uint64_t line);
  void write_held();
  bool outside_bodies() const;
  void value_token(CToken t);
  void begin_body_uses();

  // The skimmer of blocks, in block_skimmer.cpp.
  void skim_block();
  bool skim_paren(const char* from, const char* paren);
  bool skim_quote(const char* from, const char* quote);
  Context context_before(const char* from, const char* at) const;
  bool opaque_pending_at(const char* from, const char* start, WordKind kind) const;
  void note(const char* from, const char* at);

  // The last name that was read, for when "(" follows it: in the lexer's
  // name buffer, or in noted_name_ when the skimmer read it.
  std::string_view last_name_;
  char noted_name_[call_list::kMaxNameLength];
  // A name read before a define, whose reading moves the stream's mark: its
  // copy and its line (0 when the mark is the name's place).
  char kept_name_[call_list::kMaxNameLength];
  std::uint64_t name_line_ = 0;
  bool skim_blocks_ = true;
  bool locate_ = false;
  CLexer* lexer_ = nullptr;
  LineSink* sink_ = nullptr;
  State state_;
  std::vector<Group> groups_;
  std::size_t untracked_groups_ = 0;  // open beyond the groups kept

  bool macros_ = false;
  bool references_ = false;
  // The lines of macros defined inside a body, written after it: a line
  // without a tab would end the body.
  std::vector<HeldLine> held_;
  std::string held_names_;
  ValueUses body_uses_;
  ValueUses file_uses_;
  NameSet locals_;      // the parameters and locals of the body being read
  NameSet parameters_;  // those of the candidate's list
  bool declarator_star_ = false;  // a "*" after a type word: a declarator may follow
  bool in_declaration_ = false;    // a local declarator was read in this statement
  bool declaration_comma_ = false;  // and a "," of it came last: another may follow
};

}  // namespace callscan
