/*
 * Turns the tokens of one C source into short text records that tie functions to struct fields:
 * "{" for a field and its type, "~" for a typedef, "=" for a function name stored in a field, ">"
 * for a call through a field. After reset(), token() hands each token to small state machines for
 * declarations, member lists, initialisers, chains and stores. The declaration side remembers the
 * types of variables, and the text of chains and initialisers starts from those types. The
 * machines share state, so the order of the calls in token() matters. The depth given with "{"
 * already counts that brace; the depth given with "}" no longer does.
 */
#include "callscan/field_records.h"

namespace callscan {

namespace {
// Stands where a chain's starting type is not known, so that its member names are still recorded,
// as in "?.run".
constexpr std::string_view kUnknownType = "?";
// A chain longer than this is not followed: nested initialisers and
// members of any depth keep their records short and their room bounded.
constexpr std::size_t kMaxChain = 1024;
}  // namespace

// The assignment wipes all state, the types of an earlier source included, so it must come before
// the pointers are set. Later token() calls read through these pointers: the three objects must
// outlive them.
void FieldRecords::reset(FieldRecordSink& sink, const LocalNames& locals, const NameLines& lines) {
  *this = FieldRecords{};
  sink_ = &sink;
  locals_ = &locals;
  lines_ = &lines;
}

void FieldRecords::token(CToken t, std::string_view name, bool in_body, std::int64_t depth) {
  // Parameter types are collected while the head of a function is read, before in_body turns true.
  // The swap makes them the first types of the body, so "o" in "void f(struct ops o)" is known
  // from the first statement on.
  if (in_body != was_in_body_) {
    // A body begins with the types of its parameters and ends with them.
    body_types_.clear();
    if (in_body) body_types_.swap(parameter_types_);
    parameter_types_.clear();
    was_in_body_ = in_body;
    chain_ = Chain::kNone;
    store_ = Store::kNone;
  }
  // Only a name token is classified. For other tokens kind is kName and means nothing, so the
  // handlers test t first.
  const WordKind kind = t == CToken::kName ? classify_word(name) : WordKind::kName;
  current_depth_ = depth;
  // While a braced initialiser is open it takes every token: no declaration, member or chain is
  // looked for in it.
  if (!inits_.empty()) {
    initialiser_token(t, name, kind, depth);
  } else {
    // Must run before declaration_token: it records the member's name, which declarator() then
    // compares before it fills in the type, and it writes the member at ";" before the statement's
    // state is cleared.
    if (!structs_.empty() && depth == structs_.back().depth) member_token(t, name, kind);
    if (in_body) {
      // Must run before chain_token: the "=" that makes chain_token open a store would otherwise
      // reach store_token as the first token of the value and end the store at once.
      store_token(t, name, kind);
      chain_token(t, name, kind, in_body);
    }
    declaration_token(t, name, kind, depth);
  }
  before_before_ = before_;
  before_ = t;
}

// The declarations of a statement: a type (a tag, a typedef name, or a
// keyword type, which gives no record), then its declarators.
void FieldRecords::declaration_token(CToken t, std::string_view name, WordKind kind, std::int64_t depth) {
  // The flag lives for one token, so only a "{" directly after the "=" of a declarator opens an
  // initialiser.
  const bool init_after_assign = init_pending_;
  init_pending_ = false;
  // Inside the brackets of an array size only the nesting is counted; a name there is neither a
  // type nor a declarator.
  if (decl_brackets_ > 0) {
    if (t == CToken::kOpenBracket) ++decl_brackets_;
    if (t == CToken::kCloseBracket) --decl_brackets_;
    return;
  }
  switch (t) {
    case CToken::kName:
      if (kind == WordKind::kTag) {
        decl_ = Decl::kTag;
        struct_pending_ = name != "enum";
        decl_type_.clear();
      } else if (kind == WordKind::kDeclaration) {
        if (name == "typedef") decl_typedef_ = true;
        // The words listed here leave the state at the start, so that in "static const foo_t x"
        // the name foo_t is still taken as the type.
        if (decl_ == Decl::kStart && name != "const" && name != "static" && name != "typedef" && name != "volatile" &&
            name != "register" && name != "inline") {
          decl_ = Decl::kType;  // a keyword type: its declarators get no record
          decl_type_.clear();
        }
      } else if (kind != WordKind::kName) {
        if (kind != WordKind::kOpaque) decl_ = Decl::kNone;
      } else if (decl_ == Decl::kTag || decl_ == Decl::kStart) {
        decl_type_ = name;
        decl_ = Decl::kType;
      } else if (decl_ == Decl::kType) {
        declarator(name);
        decl_ = Decl::kDeclarator;
      } else {
        decl_ = Decl::kNone;
      }
      // A member list can only follow the tag word or the tag name. In "struct foo bar(void) {"
      // the name bar drops the flag, and the brace opens a body, not a member list.
      if (decl_ != Decl::kType && decl_ != Decl::kTag) struct_pending_ = false;
      return;
    case CToken::kStar:
      if (decl_ != Decl::kType) decl_ = Decl::kNone;
      struct_pending_ = false;
      return;
    case CToken::kOpenBracket:
      decl_brackets_ = 1;
      if (decl_ != Decl::kDeclarator) decl_ = Decl::kNone;
      if (decl_ == Decl::kDeclarator && decl_parens_ == 0) decl_array_ = true;
      return;
    // Each parameter begins with a type of its own, as a statement does. For "(*name)" the star
    // then sets kNone, so the name is not taken as a declarator here.
    case CToken::kOpenParen:
      ++decl_parens_;
      decl_ = Decl::kStart;
      struct_pending_ = false;
      return;
    case CToken::kCloseParen:
      if (decl_parens_ > 0) --decl_parens_;
      decl_ = Decl::kNone;
      return;
    case CToken::kComma:
      // The next parameter, or the next declarator of the same type.
      if (decl_parens_ > 0) {
        decl_ = Decl::kStart;
      } else if (decl_ == Decl::kDeclarator || decl_ == Decl::kNone) {
        // An initialiser or a parameter list leaves kNone behind; a comma at the statement's own
        // level goes back to the type, so in "foo_t a = 1, b" the name b also gets foo_t.
        decl_ = decl_type_.empty() && last_declarator_.empty() ? Decl::kNone : Decl::kType;
      }
      return;
    case CToken::kAssign:
      init_pending_ = decl_ == Decl::kDeclarator && decl_parens_ == 0;
      decl_ = Decl::kNone;
      return;
    case CToken::kOpenBrace:
      if (struct_pending_) {
        Struct opened;
        if (decl_ == Decl::kType) opened.name = decl_type_;
        opened.depth = depth;
        // Members of "typedef struct { ... } ops_t;" cannot be written yet, as their type gets its
        // name only after the "}". With a tag name they need not wait, and the flag is taken back.
        opened.typedef_anonymous = decl_typedef_;
        structs_.push_back(std::move(opened));
        if (!structs_.back().name.empty()) structs_.back().typedef_anonymous = false;
        // Kept in step with structs_, one entry for each: start_statement() below clears
        // decl_typedef_, and end_struct() needs it again for the names after the "}".
        struct_typedef_.push_back(decl_typedef_);
      } else if (init_after_assign) {
        inits_.push_back({decl_type_.empty() ? std::string(kUnknownType) : decl_type_, depth, decl_array_});
        item_ = Item::kStart;
        item_designated_ = false;
        designators_.clear();
        item_parens_ = 0;
        return;
      }
      struct_pending_ = false;
      start_statement();
      return;
    case CToken::kCloseBrace:
      // end_struct() sets up the type for the declarators that follow, so start_statement() must
      // not run after it.
      if (!structs_.empty() && depth < structs_.back().depth) {
        end_struct();
        return;
      }
      start_statement();
      return;
    case CToken::kSemicolon:
      start_statement();
      // The parameters of a prototype end with it; otherwise they would pass into the body of the
      // next function.
      if (depth == 0 && !was_in_body_) parameter_types_.clear();
      return;
    default:
      decl_ = Decl::kNone;
      struct_pending_ = false;
      return;
  }
}

void FieldRecords::start_statement() {
  decl_ = Decl::kStart;
  decl_type_.clear();
  decl_typedef_ = false;
  decl_parens_ = 0;
  struct_pending_ = false;
  last_declarator_.clear();
  decl_array_ = false;
  anonymous_fields_.clear();
}

// A declared name with the type before it: a field, a typedef, or a
// variable whose type a chain may start from.
void FieldRecords::declarator(std::string_view name) {
  last_declarator_ = name;
  decl_array_ = false;
  const bool own_level = decl_parens_ == 0;
  // The first name after the "}" of an untagged typedef names the held fields: "typedef struct {
  // foo_t *next; } ops_t;" gives "{ops_t.next foo_t". The list is then cleared, so a second
  // declarator does not write them again.
  if (!anonymous_fields_.empty() && own_level && decl_typedef_) {
    for (const HeldField& field : anonymous_fields_) emit_field(name, field.name, field.type, field.line);
    anonymous_fields_.clear();
    return;
  }
  if (decl_type_.empty()) return;
  if (!structs_.empty() && structs_.back().depth == current_depth_) {
    // A member with a type of a name: written at its end (member_token).
    Struct& in = structs_.back();
    // The names differ when the declarator is not the member, and a fixed member, a function
    // pointer, keeps its "-". The return below holds in either case, so that a member never enters
    // the types of variables.
    if (own_level && !in.member_fixed && in.member == name) in.member_type = decl_type_;
    return;
  }
  if (decl_typedef_ && own_level) {
    text_.clear();
    text_.append(1, '~').append(name).append(" ").append(decl_type_);
    emit(text_, lines_->name_line(), false);
    return;
  }
  // A body's types are dropped at its end and a parameter's wait for the body, while those at file
  // level stay until reset().
  if (was_in_body_) {
    body_types_[std::string(name)] = decl_type_;
  } else if (!own_level) {
    parameter_types_[std::string(name)] = decl_type_;
  } else {
    file_types_[std::string(name)] = decl_type_;
  }
}

// Writes "{type.field field_type" into the shared text_, which is cleared first: no argument may
// be a view of it.
void FieldRecords::emit_field(std::string_view type, std::string_view field, std::string_view field_type,
                              std::uint64_t line) {
  text_.clear();
  text_.append(1, '{').append(type).append(".").append(field).append(" ").append(field_type);
  emit(text_, line, false);
}

// The members of a member list, each written at its "," or ";" in the
// order of the list, with its type or "-": the last name at the list's
// own level, or the name of "(*name)" (a function pointer).
void FieldRecords::member_token(CToken t, std::string_view name, WordKind kind) {
  Struct& in = structs_.back();
  switch (t) {
    case CToken::kName:
      // Once "(*run)" has given the name, it stays fixed: in "int (*run)(struct dev *d);" the d
      // also follows a star inside one parenthesis and would replace run.
      if (kind != WordKind::kName || in.member_fixed) return;
      if (decl_parens_ == 0 || (decl_parens_ == 1 && before_ == CToken::kStar)) {
        in.member = name;
        in.member_line = lines_->name_line();
        in.member_fixed = decl_parens_ == 1;
        in.member_type.clear();
      }
      return;
    case CToken::kComma:
      if (decl_parens_ == 0) end_member();
      return;
    case CToken::kSemicolon: end_member(); return;
    default: return;
  }
}

// Called at each "," and ";" of the list. A member of an untagged struct that is no typedef gives
// no record, since no type name could lead to it.
void FieldRecords::end_member() {
  Struct& in = structs_.back();
  if (!in.member.empty()) {
    const std::string_view type = in.member_type.empty() ? std::string_view("-") : std::string_view(in.member_type);
    if (in.typedef_anonymous) {
      in.held.push_back({in.member, std::string(type), in.member_line});
    } else if (!in.name.empty()) {
      emit_field(in.name, in.member, type, in.member_line);
    }
  }
  in.member.clear();
  in.member_fixed = false;
  in.member_type.clear();
}

// After a member list's "}", its declarators have its type.
void FieldRecords::end_struct() {
  Struct ended = std::move(structs_.back());
  structs_.pop_back();
  // This clears the typedef flag, the type and the held fields, so all three are set only after
  // it.
  start_statement();
  decl_typedef_ = struct_typedef_.back();
  struct_typedef_.pop_back();
  decl_ = Decl::kType;
  decl_type_ = ended.name;
  if (ended.typedef_anonymous) anonymous_fields_ = std::move(ended.held);
}

// The items of braced initialisers: ".a.b = name", "[I] = name", and
// whole names in a list that a designator or a braced member names.
void FieldRecords::initialiser_token(CToken t, std::string_view name, WordKind kind, std::int64_t depth) {
  Initialiser& top = inits_.back();
  if (t == CToken::kCloseBrace) {
    // Braces that were passed over below, such as those inside parentheses, opened no list, so
    // their "}" must not close one.
    if (depth >= top.depth) return;  // a brace of a value's own
    end_item();
    inits_.pop_back();
    if (inits_.empty()) {
      start_statement();
      decl_ = Decl::kNone;
    } else {
      // The braced value has written its own items; the outer item counts as a place but has no
      // name to store.
      item_ = Item::kOther;
    }
    return;
  }
  if (t == CToken::kOpenBrace) {
    if (item_parens_ > 0 || depth != top.depth + 1) return;
    std::string prefix = item_designated_ ? top.prefix + designators_ : positional_prefix(top);
    if (prefix.size() > kMaxChain) prefix = kUnknownType;
    inits_.push_back({std::move(prefix), depth});
    item_ = Item::kStart;
    item_designated_ = false;
    designators_.clear();
    return;
  }
  if (depth != top.depth) return;
  if (item_parens_ > 0) {
    if (t == CToken::kOpenParen || t == CToken::kOpenBracket) ++item_parens_;
    if (t == CToken::kCloseParen || t == CToken::kCloseBracket) --item_parens_;
    // What was in parentheses is taken for a cast, and a value may follow: "(fn_t) f" stores f.
    // After a call or an index in an expression the item stays kOther.
    if (item_parens_ == 0 && item_ == Item::kCast) item_ = Item::kValue;
    return;
  }
  switch (t) {
    case CToken::kMember:
      if (item_ == Item::kStart || item_ == Item::kDesignator) {
        item_ = Item::kMember;
        item_designated_ = true;
      } else {
        item_ = Item::kOther;
      }
      return;
    case CToken::kName:
      if (item_ == Item::kMember && designators_.size() > kMaxChain) {
        item_ = Item::kOther;
      } else if (item_ == Item::kMember) {
        designators_.append(".").append(name);
        item_ = Item::kDesignator;
      } else if ((item_ == Item::kValue || item_ == Item::kStart) && kind == WordKind::kName) {
        item_value_ = name;
        item_line_ = lines_->name_line();
        item_ = Item::kName;
      } else {
        item_ = Item::kOther;
      }
      return;
    case CToken::kOpenBracket:
      item_parens_ = 1;
      if (item_ == Item::kStart || item_ == Item::kDesignator) {
        item_ = Item::kDesignator;
        item_designated_ = true;
      } else {
        item_ = Item::kOther;
      }
      return;
    case CToken::kOpenParen:
      item_parens_ = 1;
      // A parenthesis after a name makes the item a call, "f(x)", whose result is stored and not
      // f, so it gives no record.
      item_ = item_ == Item::kStart || item_ == Item::kValue ? Item::kCast : Item::kOther;
      return;
    case CToken::kAssign: item_ = item_ == Item::kDesignator ? Item::kValue : Item::kOther; return;
    case CToken::kAmpersand:
      if (item_ != Item::kValue && item_ != Item::kStart) item_ = Item::kOther;
      return;
    case CToken::kComma:
      end_item();
      return;
    default: item_ = Item::kOther; return;
  }
}

void FieldRecords::end_item() {
  Initialiser& list = inits_.back();
  if (item_ == Item::kName) {
    const std::string prefix = item_designated_ ? list.prefix + designators_ : positional_prefix(list);
    // A prefix without a "." names no field, as for the plain elements of an array of function
    // pointers.
    if (prefix.find('.') != std::string::npos) emit_store(prefix, item_value_, item_line_);
  }
  // After a designator the places of the items that follow it are not
  // known here: they go on from the place of its field.
  if (item_designated_) list.positions_known = false;
  ++list.position;
  item_ = Item::kStart;
  item_designated_ = false;
  designators_.clear();
}

// The chain of an item without a designator: "#N" after the list's own,
// N its place, where the list is no array's and the place is known.
std::string FieldRecords::positional_prefix(const Initialiser& list) const {
  if (list.is_array || !list.positions_known) return list.prefix;
  return list.prefix + ".#" + std::to_string(list.position);
}

// Chains of members in a body, and the calls through them.
void FieldRecords::chain_token(CToken t, std::string_view name, WordKind kind, bool in_body) {
  if (chain_ == Chain::kBrackets) {
    if (t == CToken::kOpenBracket) ++chain_brackets_;
    // The index leaves no trace in the chain: "o.tab[i].run(x)" goes on as if it were
    // "o.tab.run(x)". Chains inside the brackets are not followed.
    if (t == CToken::kCloseBracket && --chain_brackets_ == 0) chain_ = Chain::kName;
    return;
  }
  switch (t) {
    case CToken::kName:
      if (kind != WordKind::kName) {
        chain_ = Chain::kNone;
      } else if (chain_ == Chain::kMember && chain_text_.size() > kMaxChain) {
        chain_ = Chain::kNone;
      } else if (chain_ == Chain::kMember) {
        chain_text_.append(".").append(name);
        chain_members_ = true;
        // Set anew at each member, so a chain spread over several lines is recorded at the line of
        // its last member.
        chain_line_ = lines_->name_line();
        chain_ = Chain::kName;
      } else {
        chain_first_ = name;
        chain_members_ = false;
        // Remembers "(*" before the chain's first name: in "(*o.run)(x)" the ")" then leads to
        // kStarClose, and the next "(" is a call through the field.
        star_paren_before_ = before_ == CToken::kStar && before_before_ == CToken::kOpenParen;
        chain_ = Chain::kName;
      }
      return;
    case CToken::kMember:
      if (chain_ == Chain::kName) {
        // The first member turns the variable into its type: with o of type ops, "o.run(x)" is
        // written as ">ops.run". Later members only append.
        if (!chain_members_) {
          chain_text_.clear();
          chain_text_.append(type_of(chain_first_));
        }
        chain_ = Chain::kMember;
      } else if (before_ == CToken::kCloseParen || before_ == CToken::kCloseBracket) {
        chain_text_.clear();
        chain_text_.append(kUnknownType);
        chain_members_ = false;
        star_paren_before_ = false;
        chain_ = Chain::kMember;
      } else {
        chain_ = Chain::kNone;
      }
      return;
    case CToken::kOpenBracket:
      if (chain_ == Chain::kName) {
        chain_ = Chain::kBrackets;
        chain_brackets_ = 1;
      } else {
        chain_ = Chain::kNone;
      }
      return;
    case CToken::kOpenParen:
      if ((chain_ == Chain::kName && chain_members_) || chain_ == Chain::kStarClose) {
        if (in_body) {
          text_.clear();
          text_.append(1, '>').append(chain_text_);
          emit(text_, chain_line_, true);
        }
      }
      chain_ = Chain::kNone;
      return;
    case CToken::kCloseParen:
      chain_ = chain_ == Chain::kName && chain_members_ && star_paren_before_ ? Chain::kStarClose : Chain::kNone;
      return;
    case CToken::kAssign:
      if (chain_ == Chain::kName && chain_members_) {
        // A copy, because chain_text_ is reused by any chain in the value, while the prefix is
        // needed until the value ends.
        store_prefix_ = chain_text_;
        store_ = Store::kValue;
      }
      chain_ = Chain::kNone;
      return;
    default: chain_ = Chain::kNone; return;
  }
}

// "chain = name;", "= &name", "= (type) name".
void FieldRecords::store_token(CToken t, std::string_view name, WordKind kind) {
  switch (store_) {
    case Store::kNone: return;
    case Store::kValue:
      if (t == CToken::kAmpersand) return;
      if (t == CToken::kOpenParen) {
        store_ = Store::kCast;
        store_parens_ = 1;
      } else if (t == CToken::kName && kind == WordKind::kName) {
        store_name_ = name;
        store_line_ = lines_->name_line();
        store_ = Store::kName;
      } else {
        store_ = Store::kNone;
      }
      return;
    case Store::kCast:
      if (t == CToken::kOpenParen) ++store_parens_;
      if (t == CToken::kCloseParen && --store_parens_ == 0) store_ = Store::kValue;
      return;
    case Store::kName:
      // The name must be the whole value: any other token after it, as in "f(x)" or "a + b", drops
      // the store. A local variable's name is dropped too, as it is not the name of a function.
      if ((t == CToken::kSemicolon || t == CToken::kComma || t == CToken::kCloseParen) &&
          !locals_->contains(store_name_))
        emit_store(store_prefix_, store_name_, store_line_);
      store_ = Store::kNone;
      return;
  }
}

// The body's types come first, so a parameter or local hides a file-level variable of the same
// name. The view returned points into the map's entry: use or copy it before the types change.
std::string_view FieldRecords::type_of(std::string_view variable) const {
  const std::string key(variable);
  if (auto at = body_types_.find(key); at != body_types_.end()) return at->second;
  if (auto at = file_types_.find(key); at != file_types_.end()) return at->second;
  return kUnknownType;
}

void FieldRecords::emit_store(std::string_view prefix, std::string_view function, std::uint64_t line) {
  text_.clear();
  text_.append(1, '=').append(prefix).append(" ").append(function);
  emit(text_, line, false);
}

}  // namespace callscan
