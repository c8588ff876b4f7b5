#include "callscan/c_words.h"

#include <array>
#include <cstdint>

namespace callscan {

namespace {

struct Word {
  std::string_view text;
  WordKind kind;
};

constexpr Word kWords[] = {
    // Statements and operators after which a name and "(" is a call.
    {"return", WordKind::kStatement}, {"else", WordKind::kStatement}, {"do", WordKind::kStatement},
    {"case", WordKind::kStatement}, {"goto", WordKind::kStatement}, {"default", WordKind::kStatement},
    {"break", WordKind::kStatement}, {"continue", WordKind::kStatement}, {"if", WordKind::kStatement},
    {"for", WordKind::kStatement}, {"while", WordKind::kStatement}, {"switch", WordKind::kStatement},
    {"sizeof", WordKind::kStatement}, {"_Alignof", WordKind::kStatement}, {"alignof", WordKind::kStatement},
    {"__alignof__", WordKind::kStatement}, {"__alignof", WordKind::kStatement},
    {"__extension__", WordKind::kStatement}, {"true", WordKind::kStatement}, {"false", WordKind::kStatement},
    {"nullptr", WordKind::kStatement},
    // Type specifiers, qualifiers, storage classes and function specifiers.
    {"void", WordKind::kDeclaration}, {"char", WordKind::kDeclaration}, {"short", WordKind::kDeclaration},
    {"int", WordKind::kDeclaration}, {"long", WordKind::kDeclaration}, {"float", WordKind::kDeclaration},
    {"double", WordKind::kDeclaration}, {"signed", WordKind::kDeclaration},
    {"unsigned", WordKind::kDeclaration}, {"_Bool", WordKind::kDeclaration}, {"bool", WordKind::kDeclaration},
    {"_Complex", WordKind::kDeclaration}, {"_Imaginary", WordKind::kDeclaration},
    {"__complex__", WordKind::kDeclaration}, {"_Decimal32", WordKind::kDeclaration},
    {"_Decimal64", WordKind::kDeclaration}, {"_Decimal128", WordKind::kDeclaration},
    {"__int128", WordKind::kDeclaration}, {"auto", WordKind::kDeclaration}, {"__auto_type", WordKind::kDeclaration},
    {"const", WordKind::kDeclaration}, {"__const", WordKind::kDeclaration}, {"__const__", WordKind::kDeclaration},
    {"constexpr", WordKind::kDeclaration}, {"inline", WordKind::kDeclaration},
    {"__inline", WordKind::kDeclaration}, {"__inline__", WordKind::kDeclaration},
    {"register", WordKind::kDeclaration}, {"restrict", WordKind::kDeclaration},
    {"__restrict", WordKind::kDeclaration}, {"__restrict__", WordKind::kDeclaration},
    {"static", WordKind::kDeclaration}, {"thread_local", WordKind::kDeclaration},
    {"_Thread_local", WordKind::kDeclaration}, {"__thread", WordKind::kDeclaration},
    {"typedef", WordKind::kDeclaration}, {"volatile", WordKind::kDeclaration},
    {"__volatile", WordKind::kDeclaration}, {"__volatile__", WordKind::kDeclaration},
    {"__signed", WordKind::kDeclaration}, {"__signed__", WordKind::kDeclaration},
    {"_Noreturn", WordKind::kDeclaration}, {"__label__", WordKind::kDeclaration},
    {"struct", WordKind::kTag}, {"union", WordKind::kTag}, {"enum", WordKind::kTag},
    {"extern", WordKind::kExtern},
    // Words whose parenthesised group is no call list and no parameter list.
    {"__attribute__", WordKind::kOpaque}, {"__attribute", WordKind::kOpaque}, {"__declspec", WordKind::kOpaque},
    {"asm", WordKind::kOpaque}, {"__asm", WordKind::kOpaque}, {"__asm__", WordKind::kOpaque},
    {"typeof", WordKind::kOpaque}, {"__typeof", WordKind::kOpaque}, {"__typeof__", WordKind::kOpaque},
    {"typeof_unqual", WordKind::kOpaque}, {"__typeof_unqual__", WordKind::kOpaque},
    {"_Alignas", WordKind::kOpaque}, {"alignas", WordKind::kOpaque}, {"_Static_assert", WordKind::kOpaque},
    {"static_assert", WordKind::kOpaque}, {"_Pragma", WordKind::kOpaque}, {"__pragma", WordKind::kOpaque},
    {"_Atomic", WordKind::kOpaque}, {"_BitInt", WordKind::kOpaque},
    // Operators written like calls, whose operands may hold calls.
    {"_Generic", WordKind::kOperator}, {"__builtin_va_arg", WordKind::kOperator},
    {"__builtin_offsetof", WordKind::kOperator}, {"__builtin_types_compatible_p", WordKind::kOperator},
};

// An open-addressing index over the table, keyed by length and the first
// and last bytes: cheap enough to ask for every name in a source file.
constexpr std::size_t kIndexSize = 512;

constexpr std::size_t slot_of(std::string_view word) {
  auto byte = [](char c) { return static_cast<std::size_t>(static_cast<unsigned char>(c)); };
  return (word.size() * 31 + byte(word.front()) * 7 + byte(word.back()) * 131 + byte(word[word.size() / 2])) %
         kIndexSize;
}

struct Index {
  std::array<std::int16_t, kIndexSize> slots{};  // 1 + position in kWords, 0 for empty
};

constexpr Index make_index() {
  Index index;
  for (std::size_t i = 0; i < std::size(kWords); ++i) {
    std::size_t slot = slot_of(kWords[i].text);
    while (index.slots[slot] != 0) slot = (slot + 1) % kIndexSize;
    index.slots[slot] = static_cast<std::int16_t>(i + 1);
  }
  return index;
}

constexpr Index kIndex = make_index();
constexpr std::size_t kLongestWord = 28;  // __builtin_types_compatible_p

// A bit for each first byte that a word of the table may start with: "_"
// or a lower-case letter, which is all that the table holds.
constexpr std::uint32_t first_byte_bit(char c) {
  if (c == '_') return 1;
  return c >= 'a' && c <= 'z' ? std::uint32_t{2} << (c - 'a') : 0;
}

// For each length, the first and the last bytes of the table's words of
// that length: most names are rejected by them before any hashing.
struct Ends {
  std::array<std::uint32_t, kLongestWord + 1> first{};
  std::array<std::uint64_t, kLongestWord + 1> last{};
};

// A bit for each last byte: "_", a lower-case letter or a digit.
constexpr std::uint64_t last_byte_bit(char c) {
  if (c >= '0' && c <= '9') return std::uint64_t{1} << (27 + (c - '0'));
  return first_byte_bit(c);
}

constexpr Ends make_ends() {
  Ends ends;
  for (const Word& word : kWords) {
    ends.first[word.text.size()] |= first_byte_bit(word.text.front());
    ends.last[word.text.size()] |= last_byte_bit(word.text.back());
  }
  return ends;
}

constexpr Ends kEnds = make_ends();

constexpr bool every_word_has_end_bits() {
  for (const Word& word : kWords)
    if (first_byte_bit(word.text.front()) == 0 || last_byte_bit(word.text.back()) == 0) return false;
  return true;
}
static_assert(every_word_has_end_bits(), "a word of the table starts or ends with a byte that has no bit");

// Whether the bytes of a and b, of the same size, are the same: the words
// are short, so byte by byte beats a call.
bool same_bytes(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

WordKind classify_word(std::string_view word) {
  if (word.size() < 2 || word.size() > kLongestWord) return WordKind::kName;
  if (!(kEnds.first[word.size()] & first_byte_bit(word.front()))) return WordKind::kName;
  if (!(kEnds.last[word.size()] & last_byte_bit(word.back()))) return WordKind::kName;
  for (std::size_t slot = slot_of(word);; slot = (slot + 1) % kIndexSize) {
    int entry = kIndex.slots[slot];
    if (entry == 0) return WordKind::kName;
    const Word& known = kWords[entry - 1];
    if (known.text.size() == word.size() && same_bytes(known.text, word)) return known.kind;
  }
}

}  // namespace callscan
