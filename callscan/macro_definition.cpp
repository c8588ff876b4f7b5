// Macros and references for located lists.
//
// A "#define NAME(PARAMETERS) BODY" line, and a "#define NAME BODY" line
// whose body calls, defines a macro: its line, then the calls of its body,
// found as in a function's body, but for calls of its parameters and names
// pasted or turned into strings with "#" and "##". A macro defined inside a
// function's body is written after that body ends, as a line without a tab
// would end it (and after the conditional group that could go back into
// the body).
//
// References (set_references) are found in the plain reading of bodies and
// of file-scope initialisers, and in the bodies of macros.
#include <cstring>

#include "callscan/function_finder.h"
#include "callscan/stream_scan.h"

namespace callscan {

void FunctionFinder::read_define() {
  // The name before the define may still pair with a "(" after it: it is
  // kept, as the define's names take the lexer's buffer and mark.
  if (state_.last == Last::kWord && state_.last_word == WordKind::kName) {
    const std::uint64_t line = last_name_line();
    std::memmove(kept_name_, last_name_.data(), last_name_.size());
    last_name_ = {kept_name_, last_name_.size()};
    name_line_ = line;
  }
  CLexer& lexer = *lexer_;
  CToken t = lexer.next_in_line();
  if (t != CToken::kName) {
    while (t != CToken::kEnd) t = lexer.next_in_line();
    return;
  }
  const std::size_t first = macro_lines_.size();
  const std::size_t first_name = macro_names_.size();
  add_macro_line(MacroLine::Kind::kMacro, lexer.name(), mark_line());
  const bool function_like = peek(lexer.stream()) == '(';
  LocalNames& parameters = macro_parameters_;
  parameters.clear();
  if (function_like) {
    lexer.next_in_line();
    for (t = lexer.next_in_line(); t != CToken::kEnd && t != CToken::kCloseParen; t = lexer.next_in_line()) {
      if (t == CToken::kName) parameters.add(lexer.name());
      if (t == CToken::kOther) parameters.add("__VA_ARGS__");  // "..."
    }
  }

  // The body, read as a function's body is.
  bool calls = false;
  Last last = Last::kPunctuation;
  WordKind last_word = WordKind::kName;
  Last before = Last::kPunctuation;
  WordKind before_word = WordKind::kName;
  bool last_plain = false;  // the last word is a name that may be called
  bool opaque_pending = false;
  std::int64_t opaque_depth = 0;
  ValueUses uses;
  for (t = t == CToken::kEnd ? t : lexer.next_in_line(); t != CToken::kEnd; t = lexer.next_in_line()) {
    if (lexer.comment_before()) {
      last = Last::kPunctuation;
      opaque_pending = false;
    }
    if (opaque_depth > 0) {
      if (t == CToken::kOpenParen) ++opaque_depth;
      if (t == CToken::kCloseParen && --opaque_depth == 0) {
        last = Last::kWord;
        last_word = WordKind::kDeclaration;
      }
      continue;
    }
    if (t == CToken::kName) {
      const std::string_view name = lexer.name();
      const WordKind kind = classify_word(name);
      opaque_pending = kind == WordKind::kOpaque ||
                       (opaque_pending && (kind == WordKind::kDeclaration || kind == WordKind::kStatement));
      last_plain = kind == WordKind::kName && !lexer.hash_before() && !parameters.contains(name);
      if (references_ && uses.name(name, last_plain && last != Last::kMember)) uses.set_candidate_line(mark_line());
      before = last;
      before_word = last_word;
      last = Last::kWord;
      last_word = kind;
      continue;
    }
    const bool call = last == Last::kWord && last_word == WordKind::kName && is_call(before, before_word);
    if (t == CToken::kOpenParen && opaque_pending) {
      opaque_pending = false;
      opaque_depth = 1;
      continue;
    }
    const bool arguments = (last == Last::kWord && last_word == WordKind::kName && before == Last::kMember) ||
                           call || last == Last::kCloseParen;
    if (references_ && uses.token(t, t == CToken::kOpenParen && arguments))
      add_macro_line(MacroLine::Kind::kReference, uses.candidate_name(), uses.candidate_line());
    if (t == CToken::kOpenParen && call && last_plain) {
      add_macro_line(MacroLine::Kind::kCall, lexer.name(), mark_line());
      calls = true;
    }
    opaque_pending = false;
    last = t == CToken::kMember ? Last::kMember : t == CToken::kCloseParen ? Last::kCloseParen : Last::kPunctuation;
  }
  if (!function_like && !calls) {
    // An object-like macro that calls nothing is no macro of the list.
    macro_lines_.resize(first);
    macro_names_.resize(first_name);
    return;
  }
  if (outside_bodies()) write_macro_lines();
}

// An include line stands where the define lines do, after the body
// around it.
void FunctionFinder::read_include() {
  std::uint64_t line = 0;
  const std::string_view path = lexer_->read_include(line);
  if (path.empty()) return;
  add_macro_line(MacroLine::Kind::kInclude, path, line);
  if (outside_bodies()) write_macro_lines();
}

// Whether lines without a tab can be written now: no body is open, and no
// branch to come can go back into one (every branch of a group starts
// from the state at its "#if", and its "#endif" may go on from the end of
// the first branch).
bool FunctionFinder::outside_bodies() const {
  if (state_.in_body || untracked_groups_ > 0) return false;
  for (const Group& group : groups_)
    if (group.at_if.in_body || (group.first_done && group.after_first.in_body)) return false;
  return true;
}

// Lines are held in order; they go out at the end of the define, or of
// the body it stands in.
void FunctionFinder::add_macro_line(MacroLine::Kind kind, std::string_view name, std::uint64_t line) {
  macro_lines_.push_back({kind, line, macro_names_.size(), name.size()});
  macro_names_.append(name);
}

void FunctionFinder::write_macro_lines() {
  bool written = false;  // the macro the lines belong to was written
  for (const MacroLine& held : macro_lines_) {
    const std::string_view name(macro_names_.data() + held.name_start, held.name_length);
    switch (held.kind) {
      case MacroLine::Kind::kMacro: written = sink_->macro(name, held.line); break;
      case MacroLine::Kind::kCall:
        if (written) sink_->call(name, held.line);
        break;
      case MacroLine::Kind::kReference:
        if (written) sink_->reference(name, held.line, true);
        break;
      case MacroLine::Kind::kInclude: sink_->include(name, held.line); break;
    }
  }
  macro_lines_.clear();
  macro_names_.clear();
}

// A token of the plain reading, before the finder takes it, for the
// references of bodies and of file-scope initialisers.
void FunctionFinder::value_token(CToken t) {
  State& s = state_;
  if (s.in_body) {
    if (s.opaque_depth > 0 || (t == CToken::kOpenParen && s.opaque_pending)) return;
    const bool after_type =
        s.last == Last::kWord && (s.last_word == WordKind::kDeclaration || s.last_word == WordKind::kName);
    if (t == CToken::kName) {
      const std::string_view name = lexer_->name();
      const bool plain = classify_word(name) == WordKind::kName;
      // The finder's locals are the names right after a type; those after
      // its stars, and the later declarators of a declaration, are kept
      // here, for references only.
      if (plain && (declarator_star_ || (declaration_comma_ && body_uses_.outside_parens()))) {
        declared_.add(name);
        in_declaration_ = true;
      }
      if (plain && after_type) in_declaration_ = true;
      declarator_star_ = declaration_comma_ = false;
      if (body_uses_.name(name, plain && s.body_written && body_uses_.at_spot() && !locals_.contains(name) &&
                                    !lone_names_.contains(name) && !declared_.contains(name)))
        body_uses_.set_candidate_line(mark_line());
      return;
    }
    declarator_star_ = t == CToken::kStar && (after_type || declarator_star_ || declaration_comma_);
    if (t == CToken::kSemicolon || t == CToken::kOpenBrace || t == CToken::kCloseBrace) in_declaration_ = false;
    declaration_comma_ = (t == CToken::kComma && in_declaration_) || (t == CToken::kStar && declaration_comma_);
    // The arguments of a call, also of one through a member or a pointer.
    const bool call_paren =
        t == CToken::kOpenParen && ((s.last == Last::kWord && s.last_word == WordKind::kName &&
                                     (s.before_name == Last::kMember || is_call(s.before_name, s.before_name_word))) ||
                                    s.last == Last::kCloseParen);
    if (body_uses_.token(t, call_paren)) sink_->reference(body_uses_.candidate_name(), body_uses_.candidate_line(), true);
    return;
  }
  // At file scope: initialisers, from their "=" on.
  if (!s.assigned) {
    if (t != CToken::kAssign || s.block_depth != 0 || s.bracket_depth != 0 || s.opaque_depth != 0 ||
        s.phase == Phase::kParameters)
      return;
    file_uses_.reset();
  }
  if (s.opaque_depth > 0 || (t == CToken::kOpenParen && s.opaque_pending)) return;
  if (t == CToken::kName) {
    if (file_uses_.name(lexer_->name(), classify_word(lexer_->name()) == WordKind::kName))
      file_uses_.set_candidate_line(mark_line());
    return;
  }
  if (file_uses_.token(t, t == CToken::kOpenParen && file_uses_.name_last()))
    sink_->reference(file_uses_.candidate_name(), file_uses_.candidate_line(), false);
}

void FunctionFinder::begin_body_uses() {
  body_uses_.reset();
  declared_.clear();
  declarator_star_ = declaration_comma_ = in_declaration_ = false;
}

}  // namespace callscan
