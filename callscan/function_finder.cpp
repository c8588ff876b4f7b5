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
  held_ = Held::kNone;
  locals_.clear();
  lone_names_.clear();
  macro_lines_.clear();
  macro_names_.clear();
  // References and fields are found in the plain reading.
  const bool skim = skim_blocks_ && !references_ && field_sink_ == nullptr;
  if (field_sink_) fields_.reset(*field_sink_, locals_, *this);
  for (;;) {
    if (skim && state_.block_depth > 0 && state_.opaque_depth == 0 && held_ == Held::kNone) skim_block();
    CToken t = lexer.next();
    if (t == CToken::kEnd) {
      release_held_call();
      if (!macro_lines_.empty()) write_macro_lines();
      return;
    }
    if (lexer.comment_before() && state_.in_body) {
      // In a body a comment parts what stands around it, as the skimmer,
      // which cannot look back across a comment, must take it.
      state_.last = Last::kPunctuation;
      state_.opaque_pending = false;
    }
    if (t >= CToken::kIf) {
      if (t == CToken::kDefine || t == CToken::kInclude) {
        // As any other directive line, a define parts nothing around it.
        directive(t);
        continue;
      }
      release_held_call();
      if (!directive(t)) return;
      // A name, or an attribute word, and "(" around a directive are no
      // pair; but at file scope a conditional may choose the name of a
      // declarator ("void *\n#ifdef A\nf\n#else\ng\n#endif\n(int x)").
      const bool file_scope_name =
          state_.block_depth == 0 && state_.last == Last::kWord && state_.last_word == WordKind::kName;
      if (!file_scope_name) state_.last = Last::kPunctuation;
      state_.opaque_pending = false;
      continue;
    }
    token(t);
    if (field_sink_)
      fields_.token(t, t == CToken::kName ? lexer.name() : std::string_view(), state_.in_body, state_.block_depth);
  }
}

// After a member mark, a type word or a name, a name before "(" is a member
// or a declarator; after a statement word or punctuation, a call.
bool FunctionFinder::is_call(Last before, WordKind before_word) {
  if (before == Last::kWord) return before_word == WordKind::kStatement || before_word == WordKind::kOperator;
  return before != Last::kMember;
}


void FunctionFinder::hold_call(std::string_view name, std::uint64_t line) {
  std::memcpy(held_name_, name.data(), name.size());
  held_length_ = name.size();
  held_line_ = line;
  held_ = Held::kOpen;
  held_is_call_ = true;
}

void FunctionFinder::hold_declarator() {
  held_ = Held::kOpen;
  held_is_call_ = false;
}

void FunctionFinder::release_held_call() {
  if (held_ == Held::kNone) return;
  held_ = Held::kNone;
  if (held_is_call_) emit_call({held_name_, held_length_}, held_line_);
}

// "TYPE (*name)(" is a declarator: the held call is none, and name a local.
void FunctionFinder::follow_held_call(CToken t) {
  switch (held_) {
    case Held::kOpen:
      if (t == CToken::kStar) {
        held_ = Held::kStar;
        return;
      }
      break;
    case Held::kStar:
      if (t == CToken::kStar) return;  // (**name)
      if (t == CToken::kCloseParen) {
        held_local_length_ = 0;  // (*): a type
        held_ = Held::kClose;
        return;
      }
      if (t == CToken::kName) {
        const WordKind kind = classify_word(lexer_->name());
        if (kind == WordKind::kDeclaration) return;  // (*const name)
        if (kind == WordKind::kName) {
          const std::string_view name = lexer_->name();
          std::memcpy(held_local_, name.data(), name.size());
          held_local_length_ = name.size();
          held_ = Held::kName;
          return;
        }
      }
      break;
    case Held::kName:
      if (t == CToken::kCloseParen) {
        held_ = Held::kClose;
        return;
      }
      if (t == CToken::kOpenBracket) {
        held_ = Held::kBracket;  // (*name[2])
        return;
      }
      break;
    case Held::kBracket:
      if (t == CToken::kCloseBracket) {
        held_ = Held::kName;
        return;
      }
      if (t != CToken::kSemicolon && t != CToken::kOpenBrace && t != CToken::kCloseBrace) return;
      break;
    case Held::kClose:
      if (t == CToken::kOpenParen) {
        held_ = Held::kNone;
        locals_.add({held_local_, held_local_length_});
        return;
      }
      break;
    case Held::kNone: return;
  }
  release_held_call();
}
void FunctionFinder::token(CToken t) {
  State& s = state_;
  if (held_ != Held::kNone) follow_held_call(t);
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
  if (kind == WordKind::kName) note_file_name();
  // static counts before the name, also after an annotation macro's list
  // (__printf(2, 3) static void f(...)), but not inside a parameter list.
  if (kind == WordKind::kDeclaration && s.phase != Phase::kParameters && s.bracket_depth == 0 &&
      lexer_->name() == "static")
    s.static_seen = true;

  if (kind == WordKind::kTag) {
    s.tag = Tag::kWord;
  } else if ((s.tag == Tag::kWord || s.tag == Tag::kName) && kind == WordKind::kName) {
    s.tag = Tag::kName;  // struct __packed name: an annotation macro before the tag
  } else if (kind != WordKind::kOpaque) {
    s.tag = Tag::kNone;
  }
  s.extern_state = kind == WordKind::kExtern ? Extern::kWord : Extern::kNone;
  if (s.bracket_depth > 0) return;
  switch (s.phase) {
    case Phase::kParameters:
      s.values_only = false;
      s.list_empty = false;
      if (s.paren_depth == 1) {
        if (s.name_in_slot || kind != WordKind::kName) s.names_only = false;
        s.name_in_slot = true;
        ++s.list_words;
      }
      note_parameter(kind);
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

// The latest plain name at file scope, and the one before it.
void FunctionFinder::note_file_name() {
  State& s = state_;
  s.latest ^= 1;
  State::Name& name = s.names[s.latest];
  std::memcpy(name.text, last_name_.data(), last_name_.size());
  name.length = last_name_.size();
  name.line = last_name_line();
}

// A word in a parameter list: the slot's name is its last plain name at
// the list's depth (not within brackets), or the name after "*" one level
// deeper ("void (*destroy)(void *)").
void FunctionFinder::note_parameter(WordKind kind) {
  const bool after_star = star_before_;
  ++slot_words_;
  if (kind == WordKind::kDeclaration) return;  // "* const name" keeps the star
  star_before_ = false;
  if (kind != WordKind::kName || parameter_brackets_ > 0 || slot_fixed_) return;
  const std::int64_t depth = state_.paren_depth;
  if (depth != parameter_depth_ && !(after_star && depth == parameter_depth_ + 1)) return;
  slot_fixed_ = depth != parameter_depth_;
  std::memcpy(slot_name_, last_name_.data(), last_name_.size());
  slot_length_ = last_name_.size();
}

// A slot of one name is a parameter only in a list of names (old style);
// elsewhere it is a type or a macro's argument, kept apart until the list
// has shown which.
void FunctionFinder::end_parameter_slot() {
  if (slot_length_ > 0) {
    const std::string_view name(slot_name_, slot_length_);
    if (slot_words_ >= 2 || slot_fixed_) {
      locals_.add(name);
    } else {
      lone_names_.add(name);
    }
  }
  slot_length_ = 0;
  slot_words_ = 0;
  slot_fixed_ = false;
  star_before_ = false;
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
  s.other_reading = 0;
  s.meetings = 0;
  if (references_) begin_body_uses();
}

void FunctionFinder::close_brace() {
  State& s = state_;
  if (s.block_depth > 0) {
    if (--s.block_depth == 0 && s.in_body) {
      if (s.other_reading > 0) {
        // The other reading of a conditional holds the body open: this
        // "}" closes one of its blocks, and the two readings meet.
        s.block_depth = 1;
        --s.other_reading;
        ++s.meetings;
        return;
      }
      s.in_body = false;
      s.body_written = false;
      reset_declaration();
      if (!macro_lines_.empty() && outside_bodies()) write_macro_lines();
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
    if (s.body_written) {
      if (s.last == Last::kWord && s.last_word == WordKind::kName && is_call(s.before_name, s.before_name_word)) {
        hold_call(last_name_, last_name_line());
      } else if (may_begin_declarator(s.last, s.last_word, s.before_name)) {
        hold_declarator();
      }
    }
    s.last = Last::kPunctuation;
    return;
  }
  if ((t == CToken::kSemicolon || t == CToken::kAssign) && s.last == Last::kWord && s.last_word == WordKind::kName &&
      is_local_name(s.before_name, s.before_name_word))
    locals_.add(last_name_);
  if (t == CToken::kStar) s.stars_typed = stars_typed_after(s.last, s.last_word);
  s.opaque_pending = false;
  s.last = t == CToken::kMember       ? Last::kMember
           : t == CToken::kCloseParen ? Last::kCloseParen
           : t == CToken::kStar       ? Last::kStar
                                      : Last::kPunctuation;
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
  const bool after_close = s.last == Last::kCloseParen;
  const bool in_list = s.phase == Phase::kParameters;
  s.last = Last::kPunctuation;
  switch (t) {
    case CToken::kOpenParen:
      if (s.opaque_pending) {
        open_opaque_group();
      } else if (s.phase == Phase::kScan) {
        open_parameters(after_plain_name);  // after a type word it is a declarator's group
      } else if (s.phase == Phase::kParameters) {
        if (s.paren_depth == 1 && s.list_empty && s.has_candidate && s.candidate_after_name) {
          // int f OF((int a)): a macro around the list; the name before it
          // is the function's.
          take_prior_candidate();
        } else if (s.paren_depth == 1 && after_plain_name &&
                   (!s.has_candidate || (s.star_first && s.list_words == 1))) {
          // int (*name(params))(int), my_t (*name(params))(int): the name
          // inside is the function's
          take_candidate();
          restart_parameters(2);
        }
        if (s.paren_depth == 1) s.names_only = false;
        ++s.paren_depth;
      } else if (after_close && s.phase == Phase::kAfter && s.words_after == 0 && !s.has_candidate && s.names_only &&
                 s.list_words == 1) {
        open_parameters(true);  // double (log2)(double x): the name in parentheses is the function's
      } else if (after_plain_name && !(s.phase == Phase::kOldStyle && s.declarator_group) &&
                 (s.words_after > 1 || s.values_only ||
                  (s.phase == Phase::kOldStyle && s.words_after == 1 && s.list_words > 0))) {
        // A declarator after words, or right after a macro's list of names
        // (static ElfW(Addr) f(int x)): what came before was a macro.
        open_parameters(true);
      } else {
        // An annotation macro right after the list (which may be followed
        // by more of them), the list of a pointer's type, or a declarator
        // of an old-style parameter, after which a macro's group holds the
        // parameter's own list (int (*select) __P((const char *));).
        if (after_plain_name) --s.words_after;
        if (s.phase == Phase::kOldStyle && !after_plain_name) s.declarator_group = true;
        open_opaque_group();
      }
      break;
    case CToken::kCloseParen:
      if (s.phase == Phase::kParameters) {
        --s.paren_depth;
        if (s.paren_depth == parameter_depth_ - 1) end_parameter_slot();
        if (s.paren_depth == 0) {
          s.phase = Phase::kAfter;
          s.words_after = 0;
          if (!s.names_only) lone_names_.clear();
        }
      }
      s.last = Last::kCloseParen;
      break;
    case CToken::kSemicolon:
      if (s.phase != Phase::kOldStyle) reset_declaration();
      s.declarator_group = false;
      break;
    case CToken::kComma:
      if (s.phase == Phase::kParameters) {
        if (s.paren_depth == 1) s.name_in_slot = false;
        if (s.paren_depth == parameter_depth_) end_parameter_slot();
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
        ++parameter_brackets_;
      } else {
        s.bracket_depth = 1;
      }
      break;
    default:
      if (s.phase == Phase::kParameters) {
        s.names_only = false;
        if (t == CToken::kCloseBracket && parameter_brackets_ > 0) --parameter_brackets_;
      } else if (s.phase != Phase::kScan) {
        ++s.words_after;
      }
      break;
  }
  if (in_list) {
    if (s.list_empty) s.star_first = t == CToken::kStar;
    s.list_empty = false;
    star_before_ = t == CToken::kStar;
  }
}

void FunctionFinder::open_parameters(bool named) {
  State& s = state_;
  s.phase = Phase::kParameters;
  s.paren_depth = 1;
  s.names_only = true;
  s.values_only = true;
  s.name_in_slot = false;
  s.list_empty = true;
  s.star_first = false;
  s.list_words = 0;
  s.has_candidate = false;
  restart_parameters(1);
  if (named) take_candidate();
}

// The parameters are gathered afresh, from slots at the given depth.
void FunctionFinder::restart_parameters(std::int64_t depth) {
  parameter_depth_ = depth;
  parameter_brackets_ = 0;
  slot_length_ = 0;
  slot_words_ = 0;
  slot_fixed_ = false;
  star_before_ = false;
  locals_.clear();
  lone_names_.clear();
}

void FunctionFinder::take_candidate() { take_candidate(state_.names[state_.latest], true); }

void FunctionFinder::take_prior_candidate() {
  take_candidate(state_.names[state_.latest ^ 1], false);
  restart_parameters(2);
}

void FunctionFinder::take_candidate(const State::Name& name, bool latest) {
  State& s = state_;
  std::memcpy(s.candidate, name.text, name.length);
  s.candidate_length = name.length;
  s.has_candidate = true;
  s.candidate_static = s.static_seen;
  s.candidate_line = name.line;
  s.candidate_after_name = latest && s.before_name == Last::kWord && s.before_name_word == WordKind::kName;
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
  s.list_empty = true;
  s.list_words = 0;
  s.candidate_after_name = false;
  s.declarator_group = false;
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
        if (d == CToken::kElse && untracked_groups_ == 0 && !groups_.empty()) groups_.back().has_else = true;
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
      case CToken::kInclude: read_include(); return true;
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
  groups_.push_back(Group{state_, State{}, false, compiled, false, taken});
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
  const Group& group = groups_.back();
  // The first reading goes on with the first compiled branch; the other
  // with the last branch (the empty one when there is no #else).
  const State& first = group.first_done ? group.after_first : state_;
  // A group with a branch compiled for sure has no other reading.
  const State& last = group.taken ? first : group.has_else ? state_ : group.at_if;
  std::int64_t other_reading = first.other_reading;
  if (group.at_if.in_body && first.in_body && last.in_body) {
    // After a meeting in the first branch the state is the other reading's
    // with that branch; the first reading goes on with the last branch.
    const bool met_in_first = first.meetings != group.at_if.meetings;
    other_reading = last.block_depth + (met_in_first ? 0 : last.other_reading) - first.block_depth;
  }
  if (group.first_done) state_ = group.after_first;
  state_.other_reading = other_reading;
  groups_.pop_back();
}

}  // namespace callscan
