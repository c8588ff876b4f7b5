// Inputs that attack the tables and the storage of the programs, each with
// a random twin of the same shape and size, written to standard output.
//
//   attack_inputs SHAPE [COUNT] [random]
//
// Shapes (COUNT defaults in brackets):
//   inverted [100000]  a call list of "*f.c", "main" and one call line per
//                      name: distinct 48-byte names that all had one 64-bit
//                      hash under the unkeyed hash the name table once used
//                      (8 bytes at a time, h = (h ^ w) * K, h ^= h >> 32):
//                      the last word of each name is solved for
//   flipped [17]       the same list with 2^COUNT names of 16*COUNT bytes:
//                      flipping the top bit of byte 7 of one word and
//                      bytes 3 and 7 of the next collided for any start
//   pairs [100000]     a call list whose (name, file) definition pairs all
//                      fell into one probe run of the pair set filexref once
//                      had (unkeyed mixing of name id << 32 | file id)
//   ignore             512 ignore-list names in one bucket of the standard
//                      library's unordered set, as callscan once kept them
//   ignore-source [N]  C source of N (default 3000000) name tokens that fall
//                      into that same bucket
//   short-names [1000000]  one call line per short distinct name
//   file-lines [1000000]   one file line per short distinct name
//   empty-lines [16777218] empty lines
//   alternating [8000000]  one definition and call lines alternating
//                      between two names
//
// "random" gives the twin: the same number of names of the same lengths,
// drawn at random (for the memory shapes there is no twin).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
std::mt19937_64 random_bits(20240601);

const char kIdentifier[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

// The i-th short distinct name: i in base 62, lowest digit first.
void append_short_name(std::string& text, std::uint64_t i) {
  for (std::uint64_t n = i;; n /= 62) {
    text += kIdentifier[n % 62];
    if (n < 62) break;
  }
}

std::string random_identifier(std::size_t length) {
  std::string name;
  for (std::size_t i = 0; i < length; ++i) name += kIdentifier[random_bits() % (sizeof kIdentifier - 1)];
  if (name[0] >= '0' && name[0] <= '9') name[0] = 'x';
  return name;
}

std::uint64_t load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The old hash's state after whole words, before the final mixing.
std::uint64_t old_state(std::string_view name, std::size_t words) {
  std::uint64_t h = name.size() * kMultiplier;
  for (std::size_t i = 0; i < words; ++i) {
    h = (h ^ load8(name.data() + 8 * i)) * kMultiplier;
    h ^= h >> 32;
  }
  return h;
}

std::uint64_t inverse_of(std::uint64_t odd) {
  std::uint64_t x = odd;  // Newton's step doubles the correct low bits
  for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
  return x;
}

bool fits_a_call_line(std::string_view name) {
  for (char c : name)
    if (c == '\n' || c == '\r' || c == '\0' || c == '\x1a') return false;
  return true;
}

void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void call_list_of(const std::vector<std::string>& names) {
  put("*f.c\nmain\n");
  for (const std::string& name : names) put("\t" + name + "\n");
}

std::vector<std::string> inverted_names(std::size_t count, bool random) {
  const std::uint64_t target = 0x0123456789ABCDEFull;
  const std::uint64_t before_shift = target ^ (target >> 32);
  const std::uint64_t solved = before_shift * inverse_of(kMultiplier);
  std::vector<std::string> names;
  while (names.size() < count) {
    std::string name = random_identifier(48);
    if (!random) {
      std::uint64_t last = old_state(name, 5) ^ solved;
      std::memcpy(name.data() + 40, &last, 8);
      if (!fits_a_call_line(name) || name[0] == '*') continue;
    }
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> flipped_names(unsigned pairs, bool random) {
  std::string base = random_identifier(16 * pairs);
  std::vector<std::string> names;
  for (std::uint64_t pattern = 0; pattern < (std::uint64_t{1} << pairs); ++pattern) {
    if (random) {
      names.push_back(random_identifier(16 * pairs));
      continue;
    }
    std::string name = base;
    for (unsigned i = 0; i < pairs; ++i) {
      if ((pattern >> i & 1) == 0) continue;
      name[16 * i + 7] ^= '\x80';
      name[16 * i + 11] ^= '\x80';
      name[16 * i + 15] ^= '\x80';
    }
    names.push_back(name);
  }
  return names;
}

std::uint64_t mix_bits(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

// Name i is "n" and i, file j is "f" and j (".c"); the first section
// defines every name, so that the ids are the numbers, and later sections
// give the further pairs.
void pairs(std::size_t count, bool random) {
  constexpr std::uint32_t kNames = 100000, kFiles = 1u << 14;
  std::vector<std::vector<std::uint32_t>> names_of_file(kFiles);
  std::size_t found = 0;
  if (random) {
    for (; found < count; ++found) names_of_file[1 + random_bits() % (kFiles - 1)].push_back(random_bits() % kNames);
  } else {
    for (std::uint32_t file = 1; file < kFiles && found < count; ++file)
      for (std::uint32_t name = 0; name < kNames && found < count; ++name)
        if ((mix_bits(std::uint64_t{name} << 32 | file) & 0x3FFF) == 0) names_of_file[file].push_back(name), ++found;
  }
  std::string text = "*f0.c\n";
  for (std::uint32_t name = 0; name < kNames; ++name) text += "n" + std::to_string(name) + "\n";
  put(text);
  for (std::uint32_t file = 1; file < kFiles; ++file) {
    text = "*f" + std::to_string(file) + ".c\n";
    for (std::uint32_t name : names_of_file[file]) text += "n" + std::to_string(name) + "\n";
    put(text);
  }
}

// The bucket count an unordered set of 512 names ends with.
std::size_t bucket_count_of_512() {
  std::vector<std::string> names;
  for (int i = 0; i < 512; ++i) names.push_back("x" + std::to_string(i));
  std::unordered_set<std::string_view> set;
  for (const std::string& name : names) set.insert(name);
  return set.bucket_count();
}

std::vector<std::string> one_bucket_names(std::size_t count, std::size_t skip, bool random) {
  std::size_t buckets = bucket_count_of_512();
  std::vector<std::string> names;
  for (std::uint64_t i = 0; names.size() < count + skip; ++i) {
    std::string name = "ign" + std::to_string(i);
    if (random || std::hash<std::string_view>()(name) % buckets == 0) names.push_back(name);
  }
  return {names.begin() + static_cast<std::ptrdiff_t>(skip), names.end()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: attack_inputs SHAPE [COUNT] [random]\n");
    return 2;
  }
  std::string shape = argv[1];
  bool has_count = argc > 2 && std::strcmp(argv[2], "random") != 0;
  std::uint64_t count = has_count ? std::strtoull(argv[2], nullptr, 10) : 0;
  bool random = std::strcmp(argv[argc - 1], "random") == 0;
  auto count_or = [&](std::uint64_t fallback) { return has_count ? count : fallback; };
  if (shape == "inverted") {
    call_list_of(inverted_names(count_or(100000), random));
  } else if (shape == "flipped") {
    call_list_of(flipped_names(static_cast<unsigned>(count_or(17)), random));
  } else if (shape == "pairs") {
    pairs(count_or(100000), random);
  } else if (shape == "ignore") {
    for (const std::string& name : one_bucket_names(512, 0, random)) put(name + "\n");
  } else if (shape == "ignore-source") {
    // Names of the same bucket that are not in the list: each is compared
    // with every listed name of its bucket.
    std::vector<std::string> names = one_bucket_names(64, 512, random);
    std::string text = "int main() {\n";
    for (std::uint64_t i = 0; i < count_or(3000000); ++i) {
      text += names[i % names.size()] + " = 1;\n";
      if (text.size() > (1 << 16)) put(text), text.clear();
    }
    put(text + "}\n");
  } else if (shape == "short-names") {
    std::string text = "main\n";
    for (std::uint64_t i = 0; i < count_or(1000000); ++i) {
      text += '\t';
      append_short_name(text, i);
      text += '\n';
      if (text.size() > (1 << 16)) put(text), text.clear();
    }
    put(text);
  } else if (shape == "file-lines") {
    std::string text;
    for (std::uint64_t i = 0; i < count_or(1000000); ++i) {
      text += '*';
      append_short_name(text, i);
      text += '\n';
      if (text.size() > (1 << 16)) put(text), text.clear();
    }
    put(text);
  } else if (shape == "empty-lines") {
    std::string text(1 << 16, '\n');
    std::uint64_t left = count_or((1u << 24) + 2);
    for (; left >= text.size(); left -= text.size()) put(text);
    put(text.substr(0, left));
  } else if (shape == "alternating") {
    std::string text = "main\n";
    for (std::uint64_t i = 0; i < count_or(8000000); ++i) {
      text += i % 2 ? "\tb\n" : "\ta\n";
      if (text.size() > (1 << 16)) put(text), text.clear();
    }
    put(text);
  } else {
    std::fprintf(stderr, "attack_inputs: unknown shape %s\n", shape.c_str());
    return 2;
  }
  return 0;
}
