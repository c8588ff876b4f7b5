#include "callscan/function_finder.h"

#include <cstring>

namespace callscan {

namespace {
// Conditional groups nested deeper than this are read straight through,
// so that memory stays bounded whatever the input.
constexpr std::size_t kMaxGroups = 256;
}  // namespace

void FunctionFinder::scan(CLexer& lexer, LineSink& sink) {
  lexer_ = &lexer;
  sink_ = &sink;
  state_ = State{};
  groups_.clear();
  untracked_groups_ = 0;
  held_.clear();
  held_names_.clear();
  locals_.clear();
  parameters_.clear();
  const bool skim = skim_blocks_ && !references_;  // references are found in the plain reading
  for (;;) {
    if (skim && state_.block_depth > 0 && state_.opaque_depth == 0) skim_block();
    CToken t = lexer.next();
    if (t == CToken::kEnd) {
      if (!held_.empty()) write_held();
      return;
    }
    if (lexer.comment_before() && state_.in_body) {
      // In a body a comment parts what stands around it, as the skimmer,
      // which cannot look back across a comment, must take it.
      state_.last = Last::kPunctuation;
      state_.opaque_pending = false;
    }
    if (t == CToken::kDefine) {
      // As any other directive line, a define parts nothing around it.
      directive(t);
      continue;
    }
    if (t >= CToken::kIf) {
      if (!directive(t)) return;
      // A name, or an attribute word, and "(" around a directive are no pair.
      state_.last = Last::kPunctuation;
      state_.opaque_pending = false;
      continue;
    }
    token(t);
  }
}

// After a member mark, a type word or a name, a name before "(" is a member
// or a declarator; after a statement word or punctuation, a call.
bool FunctionFinder::is_call(Last before, WordKind before_word) {
  if (before == Last::kWord) return before_word == WordKind::kStatement || before_word == WordKind::kOperator;
  return before != Last::kMember;
}

void FunctionFinder::token(CToken t) {
  State& s = state_;
  if (references_) value_token(t);
  if (t == CToken::kOpenBrace || t == CToken::kCloseBrace) s.opaque_pending = false;
  if (t == CToken::kOpenBrace) {
    open_brace();
    s.last = Last::kPunctuation;
    return;
  }
  if (t == CToken::kCloseBrace) {
    close_brace();
    s.last = Last::kPunctuation;
    return;
  }
  if (s.block_depth > 0 && !s.in_body) return;  // data: only its braces count
  if (s.opaque_depth > 0) {
    if (t == CToken::kOpenParen) {
      ++s.opaque_depth;
    } else if (t == CToken::kCloseParen) {
      if (--s.opaque_depth == 0) {
        // An attribute or a typeof stands where a type word would.
        s.last = Last::kWord;
        s.last_word = WordKind::kDeclaration;
      }
    } else if (t == CToken::kSemicolon && !s.in_body) {
      reset_declaration();  // no group at file scope holds a ";"
    }
    return;
  }
  if (t == CToken::kName) {
    word(classify_word(lexer_->name()));
  } else if (s.in_body) {
    body_token(t);
  } else {
    file_token(t);
  }
}

void FunctionFinder::word(WordKind kind) {
  State& s = state_;
  // "asm volatile goto (" still opens the group of asm.
  s.opaque_pending = kind == WordKind::kOpaque ||
                     (s.opaque_pending && (kind == WordKind::kDeclaration || kind == WordKind::kStatement));
  s.before_name = s.last;
  s.before_name_word = s.last_word;
  s.last = Last::kWord;
  s.last_word = kind;
  if (kind == WordKind::kName) {
    last_name_ = lexer_->name();
    name_line_ = 0;
  }
  if (s.in_body) return;
  // static counts before the name, also after an annotation macro's list
  // (__printf(2, 3) static void f(...)), but not inside a parameter list.
  if (kind == WordKind::kDeclaration && s.phase != Phase::kParameters && s.bracket_depth == 0 &&
      lexer_->name() == "static")
    s.static_seen = true;

  if (kind == WordKind::kTag) {
    s.tag = Tag::kWord;
  } else if (s.tag == Tag::kWord && kind == WordKind::kName) {
    s.tag = Tag::kName;
  } else if (kind != WordKind::kOpaque) {
    s.tag = Tag::kNone;
  }
  s.extern_state = kind == WordKind::kExtern ? Extern::kWord : Extern::kNone;
  if (s.bracket_depth > 0) return;
  switch (s.phase) {
    case Phase::kParameters:
      s.values_only = false;
      if (s.paren_depth == 1) {
        if (s.name_in_slot || kind != WordKind::kName) s.names_only = false;
        s.name_in_slot = true;
      }
      break;
    case Phase::kAfter:
      if (kind == WordKind::kOpaque) break;
      // A list of names only, then a word: the declarations of an
      // old-style definition may follow.
      if (s.names_only && s.words_after == 0 && s.has_candidate) s.phase = Phase::kOldStyle;
      ++s.words_after;
      break;
    case Phase::kOldStyle:
      if (kind != WordKind::kOpaque) ++s.words_after;
      break;
    case Phase::kScan: break;
  }
}

void FunctionFinder::open_brace() {
  State& s = state_;
  if (s.block_depth > 0) {
    ++s.block_depth;
    return;
  }
  const bool after_list = s.phase == Phase::kAfter || s.phase == Phase::kOldStyle;
  if (after_list && s.has_candidate && !s.assigned && s.tag == Tag::kNone && s.opaque_depth == 0 &&
      s.bracket_depth == 0) {
    open_body();
    return;
  }
  if (s.extern_state == Extern::kString && s.opaque_depth == 0 && s.bracket_depth == 0) {
    ++s.linkage_depth;  // extern "C" { ... }: its contents stand at file scope
    reset_declaration();
    return;
  }
  s.block_depth = 1;
  s.in_body = false;
  s.tag = Tag::kNone;
  s.extern_state = Extern::kNone;
}

void FunctionFinder::open_body() {
  State& s = state_;
  const std::string_view name(s.candidate, s.candidate_length);
  // A later branch that opens the body of the function whose body the
  // first branch left open goes on with that function: its definition
  // line is not written twice.
  const Group* group = groups_.empty() || untracked_groups_ > 0 ? nullptr : &groups_.back();
  if (group && group->first_done && group->after_first.in_body &&
      name == std::string_view(group->after_first.body_name, group->after_first.body_name_length)) {
    s.body_written = group->after_first.body_written;
  } else {
    s.body_written = sink_->definition(name, s.candidate_line, s.candidate_static);
  }
  std::memcpy(s.body_name, s.candidate, s.candidate_length);
  s.body_name_length = s.candidate_length;
  reset_declaration();
  s.in_body = true;
  s.block_depth = 1;
  if (references_) begin_body_uses();
}

void FunctionFinder::close_brace() {
  State& s = state_;
  if (s.block_depth > 0) {
    if (--s.block_depth == 0 && s.in_body) {
      s.in_body = false;
      s.body_written = false;
      reset_declaration();
      if (!held_.empty() && outside_bodies()) write_held();
    }
    return;
  }
  // The end of a linkage block, or a stray "}": whatever was being read ends.
  if (s.linkage_depth > 0) --s.linkage_depth;
  reset_declaration();
}

void FunctionFinder::body_token(CToken t) {
  State& s = state_;
  if (t == CToken::kOpenParen) {
    if (s.opaque_pending) {
      open_opaque_group();
      return;
    }
    if (s.last == Last::kWord && s.last_word == WordKind::kName && s.body_written &&
        is_call(s.before_name, s.before_name_word)) {
      sink_->call(last_name_, last_name_line());
    }
    s.last = Last::kPunctuation;
    return;
  }
  s.opaque_pending = false;
  s.last = t == CToken::kMember ? Last::kMember : t == CToken::kCloseParen ? Last::kCloseParen : Last::kPunctuation;
}

void FunctionFinder::file_token(CToken t) {
  State& s = state_;
  if (s.bracket_depth > 0) {
    if (t == CToken::kOpenBracket) ++s.bracket_depth;
    if (t == CToken::kCloseBracket) --s.bracket_depth;
    if (t == CToken::kSemicolon) reset_declaration();
    return;
  }
  if (t == CToken::kConstant && s.extern_state == Extern::kWord) {
    s.extern_state = Extern::kString;
    s.last = Last::kPunctuation;
    return;
  }
  s.extern_state = Extern::kNone;
  s.tag = Tag::kNone;
  const bool after_plain_name = s.last == Last::kWord && s.last_word == WordKind::kName;
  s.last = Last::kPunctuation;
  switch (t) {
    case CToken::kOpenParen:
      if (s.opaque_pending) {
        open_opaque_group();
      } else if (s.phase == Phase::kScan) {
        open_parameters(after_plain_name);  // after a type word it is a declarator's group
      } else if (s.phase == Phase::kParameters) {
        // int (*name(params))(int): the name inside is the function's.
        if (s.paren_depth == 1 && !s.has_candidate && after_plain_name) take_candidate();
        if (s.paren_depth == 1) s.names_only = false;
        s.values_only = false;
        ++s.paren_depth;
      } else if (after_plain_name && (s.words_after > 1 || s.values_only)) {
        open_parameters(true);  // a declarator after words: what came before was a macro
      } else {
        // An annotation macro right after the list (which may be followed
        // by more of them), or the list of a pointer's type.
        if (after_plain_name) --s.words_after;
        open_opaque_group();
      }
      break;
    case CToken::kCloseParen:
      if (s.phase == Phase::kParameters && --s.paren_depth == 0) {
        s.phase = Phase::kAfter;
        s.words_after = 0;
      }
      s.last = Last::kCloseParen;
      break;
    case CToken::kSemicolon:
      if (s.phase != Phase::kOldStyle) reset_declaration();
      break;
    case CToken::kComma:
      if (s.phase == Phase::kParameters) {
        if (s.paren_depth == 1) s.name_in_slot = false;
      } else if (s.phase == Phase::kAfter) {
        s.phase = Phase::kScan;  // a declaration list goes on
        s.has_candidate = false;
      }
      break;
    case CToken::kAssign:
      if (s.phase != Phase::kParameters) {
        s.assigned = true;
        s.phase = Phase::kScan;
        s.has_candidate = false;
      }
      break;
    case CToken::kOpenBracket:
      if (s.phase == Phase::kParameters) {
        s.names_only = false;
        s.values_only = false;
      } else {
        s.bracket_depth = 1;
      }
      break;
    default:
      if (s.phase == Phase::kParameters) {
        s.names_only = false;
      } else if (s.phase != Phase::kScan) {
        ++s.words_after;
      }
      break;
  }
}

void FunctionFinder::open_parameters(bool named) {
  State& s = state_;
  s.phase = Phase::kParameters;
  s.paren_depth = 1;
  s.names_only = true;
  s.values_only = true;
  s.name_in_slot = false;
  s.has_candidate = false;
  if (named) take_candidate();
}

void FunctionFinder::take_candidate() {
  State& s = state_;
  std::memcpy(s.candidate, last_name_.data(), last_name_.size());
  s.candidate_length = last_name_.size();
  s.has_candidate = true;
  s.candidate_static = s.static_seen;
  s.candidate_line = last_name_line();
}

void FunctionFinder::open_opaque_group() {
  State& s = state_;
  s.opaque_pending = false;
  s.opaque_depth = 1;
}

void FunctionFinder::reset_declaration() {
  State& s = state_;
  s.phase = Phase::kScan;
  s.paren_depth = 0;
  s.has_candidate = false;
  s.static_seen = false;
  s.assigned = false;
  s.tag = Tag::kNone;
  s.extern_state = Extern::kNone;
  s.opaque_pending = false;
  s.opaque_depth = 0;
  s.bracket_depth = 0;
  s.words_after = 0;
  s.last = Last::kPunctuation;
}

bool FunctionFinder::directive(CToken d) {
  for (;;) {
    switch (d) {
      case CToken::kIf: open_group(true, false); return true;
      case CToken::kIfOne: open_group(true, true); return true;
      case CToken::kIfZero: open_group(false, false); break;
      case CToken::kElif:
      case CToken::kElifOne:
      case CToken::kElse:
        if (branch_taken()) {
          next_branch(false);  // a branch before it is compiled for sure
          break;
        }
        next_branch(true, d == CToken::kElifOne);
        return true;
      case CToken::kElifZero:
        if (!next_branch(false)) return true;  // a stray #elif is read through
        break;
      case CToken::kEndif: close_group(); return true;
      case CToken::kDefine:
        if (macros_) {
          read_define();
        } else {
          while (lexer_->next_in_line() != CToken::kEnd) {
          }
        }
        return true;
      default: return false;  // the input ended in a skipped branch
    }
    d = lexer_->skip_dead_branch();
  }
}

void FunctionFinder::open_group(bool compiled, bool taken) {
  if (untracked_groups_ > 0 || groups_.size() == kMaxGroups) {
    ++untracked_groups_;
    return;
  }
  groups_.push_back(Group{state_, State{}, false, compiled, taken});
}

bool FunctionFinder::branch_taken() const { return untracked_groups_ == 0 && !groups_.empty() && groups_.back().taken; }

bool FunctionFinder::next_branch(bool compiled, bool taken) {
  if (untracked_groups_ > 0) return true;
  if (groups_.empty()) return false;
  Group& group = groups_.back();
  if (group.in_compiled && !group.first_done) {
    group.after_first = state_;
    group.first_done = true;
  }
  state_ = group.at_if;  // every branch starts from the state at #if
  group.in_compiled = compiled;
  group.taken = group.taken || taken;
  return true;
}

void FunctionFinder::close_group() {
  if (untracked_groups_ > 0) {
    --untracked_groups_;
    return;
  }
  if (groups_.empty()) return;
  if (groups_.back().first_done) state_ = groups_.back().after_first;
  groups_.pop_back();
}

}  // namespace callscan
