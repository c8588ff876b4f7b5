// The token reader with the driver, on arbitrary bytes: with and without the
// define switch, with no, one or two ignore lists, in the default mode and
// under -m. The call list written must be well-formed, hold no keyword and
// no name of the ignore list in force, and be the same for the same input,
// also when carriage returns are strewn through the source or junk follows
// a byte 0x1A. Under -m no call line may stand before the first definition
// line, and skimming blocks must give what the plain reading gives. Every
// block path of the token reader (AVX2 where the processor has it, SSE2,
// the plain loop) must give the same bytes. Under -n every line must carry
// the number of a line of the source that holds its name, the numbers must
// not go down (but for definitions under -m), and the lines less their
// numbers must be the plain list (macros and references, which only
// located lists have, left out). With references (-r) the located list
// less its reference lines must be the list without them; with field
// records (-f) the list less its records must be the list without them,
// each record ending in a line number; with a configuration header (-c)
// every check above holds as well.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "callscan/condition.h"
#include "callscan/driver.h"
#include "callscan/token_reader.h"
#include "common/located_list.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

constexpr std::string_view kTooLarge = "Ignore list too large.  Extras ignored.\n";
constexpr std::string_view kUnexpectedEof = "Unexpected EOF!\n";
constexpr std::string_view kUnexpectedEofIn = "Unexpected EOF in fuzz.c!\n";

bool is_identifier(std::string_view name) {
  if (name.empty() || name.size() > call_list::kMaxNameLength) return false;
  auto start = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!start(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool is_keyword(std::string_view name) {
  for (std::string_view keyword : {"exit", "for", "if", "return", "sizeof", "switch", "while"})
    if (name == keyword) return true;
  return false;
}

// The ignore lists the plain way: slots overwritten from the first on by
// each list, at most 512 names of at most 511 bytes each; the filter looks
// at the slots up to the first empty name.
struct IgnoreModel {
  std::vector<std::string> slots;
  std::string messages;

  void load(std::string_view bytes) {
    std::string text = fuzz_checks::as_text(bytes);
    std::size_t at = 0, stored = 0;
    std::string name;
    while (stored < 512 && fuzz_checks::next_piece(text, at, 512, name)) {
      if (stored < slots.size()) {
        slots[stored] = name;
      } else {
        slots.push_back(name);
      }
      ++stored;
    }
    if (stored == 512) messages += kTooLarge;
  }

  std::set<std::string, std::less<>> consulted() const {
    std::set<std::string, std::less<>> names;
    for (const std::string& slot : slots) {
      if (slot.empty()) break;
      names.insert(slot);
    }
    return names;
  }
};

void check_call_list(const std::string& list, const std::set<std::string, std::less<>>& ignored, bool todays_c) {
  bool defined = false;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find('\n', at);
    expect(end != std::string::npos, "last line has no line feed");
    std::string_view line(list.data() + at, end - at);
    if (!line.empty() && line[0] == '\t') {
      line.remove_prefix(1);
      expect(!todays_c || defined, "call line before the first definition line under -m");
    } else {
      defined = true;
    }
    expect(is_identifier(line), "not a C identifier of at most 199 bytes:", std::string(line));
    // Under -m exit is a function like any other.
    expect(!is_keyword(line) || (todays_c && line == "exit"), "keyword written:", std::string(line));
    expect(!ignored.contains(line), "ignored name written:", std::string(line));
    at = end + 1;
  }
}

struct Setup {
  bool define_switch = false;
  bool todays_c = false;
  bool located = false;
  bool references = false;
  bool fields = false;
  bool includes = false;
  bool skim_blocks = true;
  std::vector<std::string_view> ignore_lists;
  std::shared_ptr<const callscan::Configuration> configuration;
};

struct Run {
  std::string out, err;
  bool operator==(const Run&) const = default;
};

Run scan(const Setup& setup, std::string_view source) {
  Run run;
  common::Console console(&run.out, &run.err);
  common::Fatal out_of_memory(1, {"callscan: out of memory\n"});
  common::run_guarded(console, out_of_memory, [&] {
    callscan::Scanner scanner(console);
    common::TextStream in;
    if (setup.define_switch) scanner.set_define_switch();
    if (setup.todays_c) scanner.set_todays_c();
    if (setup.located) scanner.set_located();
    if (setup.references) scanner.set_references();
    if (setup.fields) scanner.set_fields();
    if (setup.includes) scanner.set_includes();
    if (setup.configuration) scanner.set_configuration(setup.configuration);
    scanner.set_skim_blocks(setup.skim_blocks);
    for (std::string_view list : setup.ignore_lists) {
      in.attach_memory(list);
      scanner.load_ignore_stream(in);
    }
    in.attach_memory(source);
    scanner.scan_stream(in, "fuzz.c");
    return 0;
  });
  return run;
}

// The lines of the source as it is read: carriage returns dropped, a byte
// 0x1A ending it.
std::vector<std::string> source_lines(std::string_view source) {
  std::vector<std::string> lines(1);
  for (char c : source) {
    if (c == '\x1a') break;
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back() += c;
    }
  }
  return lines;
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Checks a located list against the source and the plain list. A call line
// never stands before the line above it; nor does a definition line, but
// under -m, where a later branch of a conditional group may write the
// definition of a name before the group once more.
void check_located(const std::string& located, const std::string& plain, std::string_view source, bool todays_c) {
  const std::vector<std::string> lines = source_lines(source);
  std::string unlocated;
  located_list::LineNumber last = 0;
  bool in_macro = false;
  for (std::size_t at = 0; at < located.size();) {
    const std::size_t end = located.find('\n', at);
    expect(end != std::string::npos, "last located line has no line feed");
    std::string_view line(located.data() + at, end - at);
    at = end + 1;
    const bool call = !line.empty() && line[0] == '\t';
    std::string_view text_of_line = call ? line.substr(1) : line;
    const bool macro = todays_c && !call && text_of_line.ends_with(" macro");
    const bool reference = todays_c && text_of_line.ends_with(" ref");
    if (macro) text_of_line.remove_suffix(6);
    if (reference) text_of_line.remove_suffix(4);
    if (!call) in_macro = macro;
    const located_list::Fields fields =
        located_list::split_fields(text_of_line, !call && !macro && !reference);
    expect(fields.line != located_list::kNoLine && fields.line <= lines.size(), "no line of the source:",
           std::string(line));
    expect(fields.line >= last || (todays_c && !call), "line numbers went down at:", std::string(line));
    last = fields.line;
    const std::string& text = lines[fields.line - 1];
    bool holds = false;
    for (std::size_t p = text.find(fields.name); p != std::string::npos && !holds; p = text.find(fields.name, p + 1)) {
      const std::size_t after = p + fields.name.size();
      holds = (p == 0 || !is_name_byte(text[p - 1]) || (text[p - 1] >= '0' && text[p - 1] <= '9')) &&
              (after == text.size() || !is_name_byte(text[after]) || fields.name.size() == call_list::kMaxNameLength);
    }
    expect(holds, "the source line does not hold the name:", std::string(line));
    if (macro || reference || in_macro) continue;
    if (call) unlocated += '\t';
    unlocated += fields.name;
    unlocated += '\n';
  }
  expect(unlocated == plain, "the located list less its numbers is not the plain list");
}

std::string with_carriage_returns(std::string_view source) {
  std::string strewn;
  for (char c : source) {
    strewn += c;
    strewn += '\r';
  }
  return strewn;
}

}  // namespace

// The located list without its reference lines.
std::string without_references(const std::string& located) {
  std::string kept;
  for (std::size_t at = 0; at < located.size();) {
    const std::size_t end = located.find('\n', at);
    const std::string_view line(located.data() + at, end - at);
    if (!line.ends_with(" ref")) (kept += line) += '\n';
    at = end + 1;
  }
  return kept;
}

// The located list without its field records; each record must end in a
// line number.
std::string without_field_records(const std::string& located) {
  std::string kept;
  for (std::size_t at = 0; at < located.size();) {
    const std::size_t end = located.find('\n', at);
    const std::string_view line(located.data() + at, end - at);
    if (located_list::field_record_kind(line) == located_list::Line::kFile) {
      (kept += line) += '\n';
    } else {
      located_list::Fields fields;
      expect(located_list::detail::split_number(line, fields), "a field record without its line:", std::string(line));
    }
    at = end + 1;
  }
  return kept;
}

// The located list without its include lines; each must name a path in
// quotes or brackets and end in a line number of the source.
std::string without_include_lines(const std::string& located, std::size_t source_lines) {
  std::string kept;
  for (std::size_t at = 0; at < located.size();) {
    const std::size_t end = located.find('\n', at);
    const std::string_view line(located.data() + at, end - at);
    at = end + 1;
    if (!line.starts_with(located_list::kIncludeMark)) {
      (kept += line) += '\n';
      continue;
    }
    located_list::Fields fields;
    expect(located_list::detail::split_number(line.substr(located_list::kIncludeMark.size()), fields) &&
               fields.line <= source_lines,
           "an include line without its line:", std::string(line));
    const std::string_view path = fields.name;
    expect(path.size() >= 3 && ((path.front() == '"' && path.back() == '"') || (path.front() == '<' && path.back() == '>')),
           "an include line without its path:", std::string(line));
  }
  return kept;
}

// Layout of the input: a flags byte (bit 0: define switch, bit 1: an ignore
// list follows, bit 2: a second one follows, bit 3: -m, bit 4: -r, bit 5: a
// configuration header follows, bit 6: -f, bit 7: -l), then each ignore list and the header as a
// two-byte length and its bytes, then the source.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::InputFields input(data, size);
  unsigned flags = input.byte();
  Setup setup;
  setup.define_switch = flags & 1;
  setup.todays_c = flags & 8;
  if (flags & 2) setup.ignore_lists.push_back(input.field());
  if (flags & 4) setup.ignore_lists.push_back(input.field());
  if (flags & 32) {
    auto config = std::make_shared<callscan::Configuration>();
    common::TextStream header;
    header.attach_memory(input.field());
    config->load(header);
    setup.configuration = std::move(config);
  }
  std::string_view source = input.rest();

  IgnoreModel ignore;
  for (std::string_view list : setup.ignore_lists) ignore.load(list);

  Run first = scan(setup, source);
  check_call_list(first.out, ignore.consulted(), setup.todays_c);
  const std::string_view end_message = setup.todays_c ? kUnexpectedEofIn : kUnexpectedEof;
  expect(first.err == ignore.messages || first.err == ignore.messages + std::string(end_message),
         "unexpected messages:", first.err);
  if (setup.todays_c) {
    Setup plain = setup;
    plain.skim_blocks = false;
    expect(scan(plain, source) == first, "skimming blocks differs from the plain reading");
  }

  const callscan::BlockPath chosen = callscan::block_path();
  for (auto path : {callscan::BlockPath::kAvx2, callscan::BlockPath::kSse2, callscan::BlockPath::kPlain}) {
    if (path == chosen || !callscan::use_block_path(path)) continue;
    const bool same = scan(setup, source) == first;
    callscan::use_block_path(chosen);
    expect(same, "the block paths of the token reader differ");
  }

  Setup located = setup;
  located.located = true;
  const Run with_lines = scan(located, source);
  expect(with_lines.err == first.err, "-n changed the messages");
  check_located(with_lines.out, first.out, source, setup.todays_c);
  expect(scan(located, with_carriage_returns(source)) == with_lines, "carriage returns changed the located list");
  if (flags & 16) {
    Setup referenced = located;
    referenced.references = true;
    const Run with_references = scan(referenced, source);
    expect(with_references.err == first.err, "-r changed the messages");
    check_located(with_references.out, first.out, source, setup.todays_c);
    expect(without_references(with_references.out) == with_lines.out, "-r changed more than its reference lines");
  }
  if (flags & 128) {
    Setup with_includes = located;
    with_includes.includes = true;
    const Run with_include_lines = scan(with_includes, source);
    expect(with_include_lines.err == first.err, "-l changed the messages");
    expect(without_include_lines(with_include_lines.out, source_lines(source).size()) == with_lines.out,
           "-l changed more than its include lines");
  }
  if (flags & 64) {
    Setup with_fields = located;
    with_fields.fields = true;
    const Run with_records = scan(with_fields, source);
    expect(with_records.err == first.err, "-f changed the messages");
    expect(without_field_records(with_records.out) == with_lines.out, "-f changed more than its field records");
  }

  expect(scan(setup, source) == first, "same input gave different bytes");
  expect(scan(setup, with_carriage_returns(source)) == first, "carriage returns changed the call list");
  expect(scan(setup, std::string(source) + "\x1a{ f(); \"") == first, "bytes after 0x1A changed the call list");
  return 0;
}
