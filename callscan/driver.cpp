#include "callscan/driver.h"

#include <array>

#include "common/call_list.h"
#include "common/line_piece.h"

namespace callscan {

namespace {

constexpr std::array<std::string_view, 7> kKeywords = {"exit", "for", "if", "return", "sizeof", "switch", "while"};

bool is_keyword(std::string_view name) {
  for (std::string_view keyword : kKeywords)
    if (name == keyword) return true;
  return false;
}

}  // namespace

bool IgnoreList::load(const char* path, common::TextStream& in, common::Console& console) {
  if (!in.open_file(path)) return false;
  load_stream(in, console);
  in.close();
  return true;
}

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
  if (stored == kSlots) console.message({"Ignore list too large.  Extras ignored.\n"});
  index_consulted_slots();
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

bool Scanner::keep_name(std::string_view name) const { return !is_keyword(name) && !ignore_list_.ignores(name); }

void Scanner::load_ignore_file(const std::string& name) {
  if (!ignore_list_.load(name.c_str(), stream_, console_)) console_.message({"Cannot open ignore file ", name, "\n"});
}

void Scanner::scan_file(const std::string& name) {
  if (!stream_.open_file(name.c_str())) {
    console_.message({"Cannot open ", name, "\n"});
    return;
  }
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

bool Scanner::definition(std::string_view name) {
  if (!keep_name(name)) return false;
  write_line(false, name);
  return true;
}

void Scanner::call(std::string_view name) {
  if (keep_name(name)) write_line(true, name);
}

void Scanner::scan_stream(common::TextStream& in, std::string_view file_name) {
  if (todays_c_) {
    lexer_.start(in, file_name);
    finder_.scan(lexer_, *this);
    return;
  }
  std::int64_t depth = 0;  // may go below 0; nothing checks the balance
  for (;;) {
    switch (reader_.next_token(in, depth == 0, define_switch_)) {
      case kEndOfInput: return;
      case kOpenBrace: ++depth; break;
      case kCloseBrace: --depth; break;
      case kNameToken: {
        std::string_view name = reader_.name();
        if (keep_name(name)) write_line(depth > 0, name);
        break;
      }
      default: break;
    }
  }
}

int Scanner::run(std::span<char* const> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg(args[i]);
    if (arg.empty() || arg[0] != '-') {
      scan_file(arg);
    } else if (arg.size() > 1 && arg[1] == 'i') {
      if (i + 1 == args.size()) {
        console_.message({"Missing ignore file name after -i\n"});
        break;
      }
      load_ignore_file(std::string(args[++i]));
    } else if (arg.size() > 1 && arg[1] == 'd') {
      define_switch_ = true;
    } else if (arg.size() > 1 && arg[1] == 'm') {
      todays_c_ = true;
    } else {
      console_.message({"Unknown option ", std::string_view(arg).substr(1), "\n"});
    }
  }
  return 0;
}

int callscan_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"callscan: out of memory\n"});
  return common::run_guarded(console, out_of_memory, [&] {
    Scanner scanner(console);
    return scanner.run(std::span<char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0));
  });
}

}  // namespace callscan
