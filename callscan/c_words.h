// The words of C23 and of the common compiler extensions that the -m
// scanner must know: none of them is ever a function, and what they do to
// the words around them decides whether a name before "(" is a call, a
// declaration or neither. This is the one table of them.
#pragma once

#include <string_view>

namespace callscan {

enum class WordKind : unsigned char {
  kName,         // not in the table: a name the program chose
  kStatement,    // return, else, case, goto, sizeof, ...: a call may follow
  kDeclaration,  // types, qualifiers, storage classes: a declarator follows
  kTag,          // struct, union, enum: a tag name or a member list follows
  kExtern,       // extern: with a string after it, a linkage block
  kOpaque,       // __attribute__, asm, typeof, _Alignas, static_assert, ...:
                 // its parenthesised group holds no call and no definition
  kOperator,     // _Generic, _Alignof, offsetof-like built-ins: no call itself
};

WordKind classify_word(std::string_view word);

}  // namespace callscan
