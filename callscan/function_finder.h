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
// table in c_words.h, a member reached with "." or "->", a declarator (a
// name that follows a type word or another name, or a type before
// "(*name)(": a local function pointer), or a parameter or local variable
// of the function: a call through it is no call of a function of that
// name. Locals are the names declared "TYPE name;" or "TYPE name =" (also
// after stars: "TYPE **name;"), and "(*name)(" declarators ("(**name)(",
// "(*name[2])(" too) after a type word, a name or a star.
//
// A conditional group is read as the compiler reads one of its branches:
// every branch starts from the state at "#if", and after "#endif" the state
// is the one at the end of the first branch that is compiled. "#if 0" and
// "#elif 0" branches are passed over whole, and so are the branches after
// one that is compiled for sure ("#if 1" from a configuration). Where the
// first and the last branch of a group leave a body at different depths,
// both readings are followed on, and the body ends only when neither holds
// it open. Where the two readings meet inside a group's first branch, that
// branch was the other reading's (the groups are complementary: "#ifdef A"
// then "#ifndef A"), and the last branch is left to the first reading.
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
#include "callscan/field_records.h"
#include "callscan/local_names.h"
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
  // An "#include" line: the path with its quotes or angle brackets.
  virtual void include(std::string_view path, std::uint64_t line) = 0;

 protected:
  ~LineSink() = default;
};

// A line of a macro that waits for the end of the body it stands in.
struct MacroLine {
  enum class Kind : unsigned char { kMacro, kCall, kReference, kInclude };
  Kind kind;
  std::uint64_t line;
  std::size_t name_start;  // in the finder's held names
  std::size_t name_length;
};

class FunctionFinder final : private NameLines {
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
  // Writes field records (field_records.h) to the sink, none when null;
  // blocks are then read plainly too.
  void set_fields(FieldRecordSink* sink) { field_sink_ = sink; }

 private:
  // What stood last: a punctuation mark or a word of some kind; in a body,
  // "*" apart, after which "(" may begin a declarator ("struct s *(*get)(").
  enum class Last : unsigned char { kPunctuation, kMember, kCloseParen, kStar, kWord };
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
    // How much deeper the body stands when each conditional group is read
    // by its last branch instead of its first: while above 0, the body's
    // last "}" in the first reading closes a block of the other one.
    std::int64_t other_reading = 0;
    // How often the two readings have met in this body: after a meeting
    // the state follows what was the other reading.
    std::uint64_t meetings = 0;
    bool body_written = false;       // and its definition line was written
    std::size_t body_name_length = 0;
    char body_name[call_list::kMaxNameLength + 1];  // the function whose body it is
    std::int64_t opaque_depth = 0;   // within a group that holds nothing
    std::int64_t bracket_depth = 0;  // within "[ ... ]" at file scope
    bool opaque_pending = false;     // an opaque word waits for its group
    Last last = Last::kPunctuation;
    WordKind last_word = WordKind::kName;
    Last before_name = Last::kPunctuation;  // what stood before the last word
    bool stars_typed = false;  // the last run of "*" follows a type word or a name
    WordKind before_name_word = WordKind::kName;

    Phase phase = Phase::kScan;
    std::int64_t paren_depth = 0;
    bool names_only = true;   // the list holds names and commas only
    bool values_only = true;  // or numbers, constants and operators only
    bool name_in_slot = false;
    bool list_empty = true;   // nothing read in the list yet
    bool star_first = false;  // the list began with "*"
    int list_words = 0;       // words at the list's own depth
    bool candidate_after_name = false;  // a plain name stood before it
    bool declarator_group = false;      // an old-style declaration's "(" group was read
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
    // The last two plain names at file scope (latest and the one before),
    // kept here so that they outlast a conditional's other branches.
    struct Name {
      std::size_t length = 0;
      std::uint64_t line = 0;
      char text[call_list::kMaxNameLength + 1];
    };
    Name names[2];
    unsigned latest = 0;
  };

  // One conditional group that is open.
  struct Group {
    State at_if;
    State after_first;
    bool first_done = false;  // a compiled branch has ended
    bool in_compiled = false;  // the branch being read is compiled
    bool has_else = false;     // else the last branch is the empty one
    bool taken = false;  // a branch is compiled for sure: the later ones are not
  };

  // What stands last before a point, for telling calls from declarators.
  struct Context {
    Last last;
    WordKind word;
    bool opaque_pending;
  };

  static bool is_call(Last before, WordKind before_word);
  // After a type word, a "*" or a name that is no call and no member (the
  // last word, and what stood before it), "(" may begin a declarator.
  static bool may_begin_declarator(Last last, WordKind last_word, Last before) {
    return last == Last::kStar ||
           (last == Last::kWord &&
            (last_word == WordKind::kDeclaration || (last_word == WordKind::kName && before != Last::kMember)));
  }
  // A name after a type word or another name, before ";" or "=": a variable.
  static bool is_local_declarator(Last before, WordKind before_word) {
    return before == Last::kWord && (before_word == WordKind::kName || before_word == WordKind::kDeclaration);
  }
  bool is_local_name(Last before, WordKind before_word) const {
    return is_local_declarator(before, before_word) || (before == Last::kStar && state_.stars_typed);
  }
  bool stars_typed_after(Last last, WordKind last_word) const {
    return last == Last::kStar ? state_.stars_typed : is_local_declarator(last, last_word);
  }
  // A call that is not of a parameter or a local; in a body only.
  void emit_call(std::string_view name, std::uint64_t line) {
    if (!locals_.contains(name) && !lone_names_.contains(name)) sink_->call(name, line);
  }
  void hold_call(std::string_view name, std::uint64_t line);
  void hold_declarator();
  void follow_held_call(CToken t);
  void release_held_call();
  void note_file_name();
  void note_parameter(WordKind kind);
  void end_parameter_slot();
  // The line of the last name read, and of a name in the buffer; 0 unless located.
  std::uint64_t last_name_line() const { return name_line_ != 0 ? name_line_ : mark_line(); }
  // The line of the name the lexer read last.
  std::uint64_t mark_line() const { return locate_ ? lexer_->stream().marked_line() : 0; }
  std::uint64_t name_line() const override { return mark_line(); }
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
  void take_prior_candidate();
  void take_candidate(const State::Name& name, bool latest);
  void restart_parameters(std::int64_t depth);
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
  void read_include();
  void add_macro_line(MacroLine::Kind kind, std::string_view name, std::uint64_t line);
  void write_macro_lines();
  bool outside_bodies() const;
  void value_token(CToken t);
  void begin_body_uses();

  // The skimmer of blocks, in block_skimmer.cpp.
  void skim_block();
  enum class Paren : unsigned char { kNothing, kOpaque, kHeld };
  Paren skim_paren(const char* from, const char* paren, const char* end);
  bool skim_quote(const char* from, const char* quote);
  void skim_declarator_end(const char* from, const char* at);
  Context context_before(const char* from, const char* at) const;
  bool opaque_pending_at(const char* from, const char* start, WordKind kind) const;
  bool stars_typed_before(const char* from, const char* stars_end) const;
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

  // The parameters and locals of the body, or the parameters of the list
  // being read; the parameter slot being read: its name, at the list's
  // depth or right after "*" one deeper.
  LocalNames locals_;
  LocalNames lone_names_;  // slots of one name: parameters if the list is all names
  std::size_t slot_words_ = 0;
  std::int64_t parameter_depth_ = 1;
  std::int64_t parameter_brackets_ = 0;
  bool star_before_ = false;
  bool slot_fixed_ = false;
  std::size_t slot_length_ = 0;
  char slot_name_[call_list::kMaxNameLength];

  // A call whose "(" may begin "(*name)(", the declarator of a local
  // function pointer ("(**name)(" and "(*name[2])(" too), or a "(" after a
  // type word or "*" that may begin one: held until that is settled, a
  // token at a time. "TYPE (*)(" is a type, as in a cast: no call.
  enum class Held : unsigned char { kNone, kOpen, kStar, kName, kBracket, kClose };
  Held held_ = Held::kNone;
  bool held_is_call_ = false;
  std::size_t held_local_length_ = 0;  // 0 for "(*)"
  char held_local_[call_list::kMaxNameLength];
  std::size_t held_length_ = 0;
  std::uint64_t held_line_ = 0;
  char held_name_[call_list::kMaxNameLength];

  bool macros_ = false;
  bool references_ = false;
  FieldRecordSink* field_sink_ = nullptr;
  FieldRecords fields_;
  // The lines of macros defined inside a body, written after it: a line
  // without a tab would end the body.
  std::vector<MacroLine> macro_lines_;
  std::string macro_names_;
  LocalNames macro_parameters_;
  ValueUses body_uses_;
  ValueUses file_uses_;
  LocalNames declared_;            // locals the finder does not keep (see value_token)
  bool declarator_star_ = false;   // a "*" after a type word: a declarator may follow
  bool in_declaration_ = false;    // a local declarator was read in this statement
  bool declaration_comma_ = false;  // and a "," of it came last: another may follow
};

}  // namespace callscan
