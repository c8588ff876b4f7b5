#include "callscan/driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/call_list.h"
#include "common/line_piece.h"
#include "common/located_list.h"
#include "common/option_table.h"

namespace callscan {

namespace {

// The options as --help and the completion show them; the command line is
// read in its own way (jobs.h).
constexpr common::OptionRow kRows[] = {
    {.words = "-d", .help = "skip #define lines (classic mode)"},
    {.words = "-m", .help = "read today's C (// comments, preprocessor lines, #if branches)"},
    {.words = "-n", .help = "add the line number of each name, and macros under -m (a located list)"},
    {.words = "-r", .help = "with -m -n, add the names used as values (references)"},
    {.words = "-l", .help = "with -m -n, add the #include lines, which the reports link by"},
    {.words = "-f", .help = "with -m -n, add the functions stored in fields and the calls through fields"},
    {.words = "-R", .help = "scan the .c and .h files below each directory named"},
    {.words = "-X", .value = "PATTERN", .help = "with -R, leave out the files and folders that match PATTERN",
     .completion = common::ValueCompletion::kNothing},
    {.words = "-j", .value = "THREADS", .help = "scan on THREADS threads (default: one per processor)",
     .completion = common::ValueCompletion::kNothing},
    {.words = "-i", .value = "IGNOREFILE", .help = "give no lines for the names listed in IGNOREFILE"},
    {.words = "-c", .value = "CONFIG", .help = "with -m, decide #if conditions by the macros of header CONFIG"},
};

constexpr common::ProgramOptions kOptions{
    .program = "callscan",
    .operands = "FILE...",
    .about = "Write the call list of C source files: the functions each defines and calls.\n"
             "Options apply to the files named after them; -n and -j to the whole run.\n",
    .rows = kRows,
};

// The words exit, for, if, return, sizeof, switch and while: only those of
// the name's length are compared.
bool is_keyword(std::string_view name) {
  switch (name.size()) {
    case 2: return name == "if";
    case 3: return name == "for";
    case 4: return name == "exit";
    case 5: return name == "while";
    case 6: return name == "return" || name == "sizeof" || name == "switch";
    default: return false;
  }
}

}  // namespace

const common::ProgramOptions& option_table() { return kOptions; }

void IgnoreList::load_stream(common::TextStream& in, common::Console& console) {
  std::size_t stored = 0;
  char piece[common::kPieceLength + 1];
  while (stored < kSlots) {
    std::size_t n = in.read_piece(piece, sizeof piece);
    if (n == 0) break;
    if (piece[n - 1] == '\n') --n;  // only the line feed is cut off
    std::string name(piece, n);
    if (stored < slots_.size()) {
      slots_[stored] = std::move(name);
    } else {
      slots_.push_back(std::move(name));
    }
    ++stored;
  }
  index_consulted_slots();  // before the message: storage that runs out leaves nothing told
  if (stored == kSlots) console.message({"Ignore list too large.  Extras ignored.\n"});
}

void IgnoreList::index_consulted_slots() {
  consulted_.clear();
  for (const std::string& slot : slots_) {
    // A C string ends at its first NUL: that is where the comparison stops.
    std::string_view name(slot.c_str());
    if (name.empty()) break;
    consulted_.push_back(name);
  }
  std::sort(consulted_.begin(), consulted_.end());
}

bool Scanner::keep_name(std::string_view name) const { return !is_keyword(name) && !ignores_->ignores(name); }

std::shared_ptr<const IgnoreList> load_ignore_list(const std::shared_ptr<const IgnoreList>& in_force,
                                                   common::TextStream& in, common::Console& console) {
  auto loaded = std::make_shared<IgnoreList>(*in_force);
  loaded->load_stream(in, console);
  if (*loaded == *in_force) return in_force;  // the files before and after share one list
  return loaded;
}

void Scanner::load_ignore_stream(common::TextStream& in) {
  ignore_list_ = load_ignore_list(ignore_list_, in, console_);
  ignores_ = ignore_list_.get();
}

void Scanner::take_settings(const ScanSettings& settings) {
  define_switch_ = settings.define_switch;
  todays_c_ = settings.todays_c;
  located_ = settings.located;
  references_ = settings.references;
  includes_ = settings.includes;
  fields_ = settings.fields;
  ignores_ = settings.ignores ? settings.ignores.get() : ignore_list_.get();
  configuration_ = settings.configuration;
}

void Scanner::scan_file(const std::string& name, const ScanSettings& settings) {
  take_settings(settings);
  if (!stream_.open_file(name.c_str())) {
    console_.message({"Cannot open ", name, "\n"});
    return;
  }
  scan_section(name);
}

void Scanner::scan_section(const std::string& name) {
  common::Output& out = console_.out();
  out.put(call_list::kFileMark);
  out.write(name);
  out.put('\n');
  scan_stream(stream_, name);
  stream_.close();
}

void Scanner::write_line(bool call, std::string_view name) {
  common::Output& out = console_.out();
  if (call) out.put(call_list::kCallMark);
  out.write(name);
  out.put('\n');
}

namespace {

// Copies a name of at most 199 bytes: one of 8 to 32 bytes, as most are,
// in two fixed-size copies that overlap, which need no call.
[[gnu::always_inline]] inline void copy_name(char* to, std::string_view name) {
  const std::size_t n = name.size();
  if (n >= 16 && n <= 32) {
    std::memcpy(to, name.data(), 16);
    std::memcpy(to + n - 16, name.data() + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    std::memcpy(to, name.data(), 8);
    std::memcpy(to + n - 8, name.data() + n - 8, 8);
  } else {
    std::memcpy(to, name.data(), n);
  }
}

}  // namespace

using located_list::kMacroMark;
using located_list::kReferenceMark;
static_assert(kMacroMark.size() <= located_list::kStaticMark.size() &&
              kReferenceMark.size() <= located_list::kStaticMark.size());

bool Scanner::macro(std::string_view name, std::uint64_t line) {
  if (!keep_name(name)) return false;
  write_located_line(false, name, line, false, kMacroMark);
  return true;
}

void Scanner::reference(std::string_view name, std::uint64_t line, bool in_body) {
  if (keep_name(name)) write_located_line(in_body, name, line, false, kReferenceMark);
}

void Scanner::include(std::string_view path, std::uint64_t line) {
  common::Output& out = console_.out();
  const std::string_view mark = located_list::kIncludeMark;
  char* const start = out.room(mark.size() + path.size() + located_list::kMaxFieldsLength + 1);
  std::memcpy(start, mark.data(), mark.size());
  std::memcpy(start + mark.size(), path.data(), path.size());
  char* p = located_list::write_fields(start + mark.size() + path.size(), line, false);
  *p++ = '\n';
  out.commit(static_cast<std::size_t>(p - start));
}

// A mark after the fields takes the room of the static mark, which a
// marked line never has.
void Scanner::write_located_line(bool call, std::string_view name, std::uint64_t line, bool is_static,
                                 std::string_view mark) {
  // The readers of located lists take line numbers of 32 bits: a list
  // with a larger one would lose its lines there.
  if (line > located_list::kMaxLine)
    throw common::Fatal(1, {"callscan: ", scanned_name_, " has more lines than a located list can number\n"});
  common::Output& out = console_.out();
  char* const start = out.room(1 + name.size() + located_list::kMaxFieldsLength + 1);
  char* p = start;
  if (call) *p++ = call_list::kCallMark;
  copy_name(p, name);
  p = located_list::write_fields(p + name.size(), line, is_static);
  if (!mark.empty()) {
    std::memcpy(p, mark.data(), mark.size());
    p += mark.size();
  }
  *p++ = '\n';
  out.commit(static_cast<std::size_t>(p - start));
}

// A record's own text, then its line number; a call record is a tab line.
void Scanner::field_record(std::string_view text, std::uint64_t line, bool call) {
  common::Output& out = console_.out();
  char* const start = out.room(1 + text.size() + located_list::kMaxFieldsLength + 1);
  char* p = start;
  if (call) *p++ = call_list::kCallMark;
  std::memcpy(p, text.data(), text.size());
  p = located_list::write_fields(p + text.size(), line, false);
  *p++ = '\n';
  out.commit(static_cast<std::size_t>(p - start));
}

// Under -m the finder has left out the words of C already: only the ignore
// list applies, not the classic scanner's words (exit is a function).
bool Scanner::definition(std::string_view name, std::uint64_t line, bool is_static) {
  if (ignores_->ignores(name)) return false;
  if (located_) {
    write_located_line(false, name, line, is_static);
  } else {
    write_line(false, name);
  }
  return true;
}

void Scanner::call(std::string_view name, std::uint64_t line) {
  if (ignores_->ignores(name)) return;
  if (located_) {
    write_located_line(true, name, line, false);
  } else {
    write_line(true, name);
  }
}

// The depth may go below 0; nothing checks the balance. The classic scanner
// knows nothing of static.
void Scanner::name_token(const TokenReader& reader, std::int64_t depth) {
  if (!keep_name(reader.name())) return;
  if (located_) {
    write_located_line(depth > 0, reader.name(), scanned_->marked_line(), false);
  } else {
    console_.out().write(reader.line(depth > 0));
  }
}

void Scanner::scan_stream(common::TextStream& in, std::string_view file_name) {
  in.count_lines(located_);
  finder_.set_locate(located_);
  scanned_ = &in;
  scanned_name_ = file_name;
  if (todays_c_) {
    // Macros and references are for located lists only.
    lexer_.set_read_defines(located_);
    lexer_.set_read_includes(located_ && includes_);
    lexer_.set_configuration(configuration_.get());
    finder_.set_macros(located_);
    finder_.set_references(located_ && references_);
    finder_.set_fields(located_ && fields_ ? this : nullptr);
    lexer_.start(in, file_name);
    finder_.scan(lexer_, *this);
    return;
  }
  reader_.scan_names(in, define_switch_, *this);
}

}  // namespace callscan
