// Field records (callscan -f): where functions are stored into the fields
// of structures and where fields are called, for linking calls through
// function pointers. The tracker follows every token that the finder
// reads, after the finder has taken it, and writes four kinds of record
// (their line forms are in common/located_list.h):
//
//   the type of a field        struct bus { struct ops *ops; };
//   a typedef of a type        typedef struct bus bus_t;
//   a function stored          .probe = foo_probe,   dev->ops->probe = f;
//   a call through a field     dev->ops->probe(dev)  (*s.cb)(x)
//
// A type is the tag or typedef name that a declaration names, pointers
// dropped; "?" where it cannot be seen. A chain is the member names from
// the object of known type (or "?") to the field. The declared types of
// parameters, locals and file-scope variables are kept for the first name
// of a chain. It is a reading of declarations by their look, not a parse:
// what it cannot read gives no record, or a chain of type "?".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "callscan/c_lexer.h"
#include "callscan/c_words.h"
#include "callscan/local_names.h"

namespace callscan {

class FieldRecordSink {
 public:
  // text is the record less its line number; a call record stands in a
  // body (a tab line).
  virtual void field_record(std::string_view text, std::uint64_t line, bool call) = 0;

 protected:
  ~FieldRecordSink() = default;
};

// The line of the name read last, found only when a record needs it.
class NameLines {
 public:
  virtual std::uint64_t name_line() const = 0;

 protected:
  ~NameLines() = default;
};

class FieldRecords {
 public:
  void reset(FieldRecordSink& sink, const LocalNames& locals, const NameLines& lines);

  // A token as the finder has just taken it: its name (for kName),
  // whether it stands in a function's body, and the finder's depth of
  // braces after it.
  void token(CToken t, std::string_view name, bool in_body, std::int64_t depth);

 private:
  // A field of a member list, kept until the list's name is known.
  struct HeldField {
    std::string name;
    std::string type;
    std::uint64_t line;
  };
  // A structure whose member list is being read.
  struct Struct {
    std::string name;  // empty for an anonymous one
    std::int64_t depth = 0;
    bool typedef_anonymous = false;  // typedef struct { ... } NAME: its fields wait for NAME
    std::vector<HeldField> held;
    // The member being declared: its name so far, its line, whether it is
    // the name of "(*name)", and its type where a declarator gave one.
    std::string member;
    std::uint64_t member_line = 0;
    bool member_fixed = false;
    std::string member_type;
  };
  // A braced initialiser: the type and chain that its items store into;
  // the place of the next item without a designator, while it is known,
  // in the list of an object that is no array.
  struct Initialiser {
    std::string prefix;  // "TYPE.chain"
    std::int64_t depth = 0;
    bool is_array = false;
    bool positions_known = true;
    std::uint32_t position = 0;
  };

  void declaration_token(CToken t, std::string_view name, WordKind kind, std::int64_t depth);
  void declarator(std::string_view name);
  void end_struct();
  void member_token(CToken t, std::string_view name, WordKind kind);
  void end_member();
  std::string positional_prefix(const Initialiser& list) const;
  void start_statement();
  void end_item();
  void emit_field(std::string_view type, std::string_view field, std::string_view field_type, std::uint64_t line);
  void initialiser_token(CToken t, std::string_view name, WordKind kind, std::int64_t depth);
  void chain_token(CToken t, std::string_view name, WordKind kind, bool in_body);
  void store_token(CToken t, std::string_view name, WordKind kind);
  std::string_view type_of(std::string_view variable) const;
  void emit(std::string_view text, std::uint64_t line, bool call) { sink_->field_record(text, line, call); }
  void emit_store(std::string_view prefix, std::string_view function, std::uint64_t line);

  FieldRecordSink* sink_ = nullptr;
  const LocalNames* locals_ = nullptr;
  const NameLines* lines_ = nullptr;
  bool was_in_body_ = false;
  std::string text_;  // a record being made

  // Declarations: the type named so far in the statement, and whether a
  // declarator may come next.
  enum class Decl : unsigned char { kStart, kTag, kType, kDeclarator, kNone };
  Decl decl_ = Decl::kStart;
  std::string decl_type_;
  bool decl_typedef_ = false;
  std::int64_t decl_parens_ = 0;   // "(" open since the statement began
  std::int64_t decl_brackets_ = 0;
  std::string last_declarator_;    // with decl_type_, for "=" and "{" after it
  bool decl_array_ = false;        // "[" followed the last declarator
  bool init_pending_ = false;      // "TYPE name =" read: a "{" opens an initialiser
  bool struct_pending_ = false;    // "struct TAG" or "struct" read: a "{" opens a member list
  std::vector<Struct> structs_;
  std::vector<bool> struct_typedef_;  // whether the statement around each member list began with typedef
  std::vector<HeldField> anonymous_fields_;  // of "typedef struct { ... }", for its NAME
  std::int64_t current_depth_ = 0;
  std::vector<Initialiser> inits_;
  std::unordered_map<std::string, std::string> file_types_;  // file-scope variable -> type
  std::unordered_map<std::string, std::string> body_types_;  // parameter or local -> type
  std::unordered_map<std::string, std::string> parameter_types_;  // of the last parameter list

  // An initialiser's item: the designators read, and its value.
  enum class Item : unsigned char { kStart, kDesignator, kMember, kValue, kCast, kName, kOther };
  Item item_ = Item::kStart;
  std::string designators_;
  bool item_designated_ = false;
  std::int64_t item_parens_ = 0;
  std::string item_value_;
  std::uint64_t item_line_ = 0;

  // A chain of members being read in a body: first name, members.
  enum class Chain : unsigned char { kNone, kName, kMember, kBrackets, kStarClose };
  Chain chain_ = Chain::kNone;
  std::string chain_first_;  // the first name, until a member follows it
  std::string chain_text_;   // "TYPE.member.member"
  bool chain_members_ = false;
  bool star_paren_before_ = false;  // "(" "*" stood before the chain
  std::int64_t chain_brackets_ = 0;
  std::uint64_t chain_line_ = 0;
  CToken before_ = CToken::kSemicolon, before_before_ = CToken::kSemicolon;

  // An assignment to a chain: "=", then "&" or a cast, a name, and the end.
  enum class Store : unsigned char { kNone, kValue, kCast, kName };
  Store store_ = Store::kNone;
  std::string store_prefix_;
  std::string store_name_;
  std::uint64_t store_line_ = 0;
  std::int64_t store_parens_ = 0;
};

}  // namespace callscan
