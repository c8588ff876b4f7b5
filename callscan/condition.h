// A build configuration for callscan -m -c: the macros that a configuration
// header defines or undefines (config.h, the kernel's autoconf.h), and the
// evaluator that decides the conditions of "#if" lines with them.
//
// A condition is decided only where every name in it is known: defined with
// an integer value, or undefined by "#undef". It is a simple integer
// expression: numbers, defined NAME and defined(NAME), the unary operators
// ! - +, the binary * / % + - < > <= >= == != && ||, with C's precedence,
// and parentheses. Anything else leaves it undecided. The evaluator keeps
// its operands and operators on stacks of a bounded depth: a condition that
// nests deeper is undecided, whatever its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/keyed_hash.h"

namespace common {
class TextStream;
}

namespace callscan {

enum class Decision : unsigned char { kUndecided, kFalse, kTrue };

class Configuration {
 public:
  // Takes the "#define NAME VALUE" and "#undef NAME" lines of a header, in
  // order (a later line wins); every other line is passed over.
  void load(common::TextStream& in);
  // One line of a header, without its line feed.
  void take_line(std::string_view line);

  void define(std::string_view name, std::string_view value);
  void undefine(std::string_view name);

  // Whether the name is defined: kUndecided when the header does not tell.
  Decision defined(std::string_view name) const;
  // The value of a name in a condition: that of a defined name that is an
  // integer, 0 for an undefined one; false for any other.
  bool value(std::string_view name, std::int64_t& value, bool& is_unsigned) const;

 private:
  struct Entry {
    bool is_defined = false;
    bool has_value = false;  // defined as an integer expression
    bool is_unsigned = false;
    std::int64_t value = 0;
  };
  // Keyed, so that a header cannot choose names that share a hash.
  struct Hash {
    using is_transparent = void;
    common::HashKey key;
    std::size_t operator()(std::string_view s) const { return common::siphash13(key, s); }
  };
  const Entry* find(std::string_view name) const;

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> names_{0, Hash{common::fresh_hash_key()}};
};

// The condition of "#if" or "#elif", the text after the directive's name
// (comments taken out, continuation lines joined).
Decision evaluate_condition(std::string_view condition, const Configuration& config);

// The value of an integer expression as evaluate_condition reads it; false
// when it is undecided.
bool evaluate_integer(std::string_view expression, const Configuration& config, std::int64_t& value,
                      bool& is_unsigned);

}  // namespace callscan
