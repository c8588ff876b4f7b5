#include "calledby/driver.h"

#include <string>

#include "callscan/call_list.h"
#include "common/line_piece.h"

namespace calledby {

namespace {

// A line is taken in pieces of at most this many bytes less one.
constexpr std::size_t kPieceBufferSize = 512;

// A message holds a bounded number of bytes, so a long file name goes out
// in several parts rather than being cut short.
void tell_cannot_open(common::Console& console, std::string_view name) {
  constexpr std::size_t kPart = 512;
  console.message({"Cannot open "});
  for (std::size_t at = 0; at < name.size(); at += kPart) console.message({name.substr(at, kPart)});
  console.message({"\n"});
}

}  // namespace

void read_list(common::TextStream& in, CalleeIndex& index) {
  char piece[kPieceBufferSize];
  while (std::size_t n = in.read_piece(piece, sizeof piece)) {
    // Each piece is a line of its own, told by its first byte.
    std::string_view text = common::piece_text(piece, n);
    if (text.empty()) {
      index.add_def(text);
    } else if (text[0] == call_list::kCallMark) {
      index.add_call(text.substr(1));
    } else if (text[0] != call_list::kFileMark) {
      index.add_def(text);
    }
  }
}

int run(const std::vector<std::string_view>& args, common::TextStream& standard_input, common::Console& console) {
  CalleeIndex index;
  if (args.empty()) {
    read_list(standard_input, index);
  } else {
    common::TextStream file;
    for (std::string_view arg : args) {
      if (!file.open_file(std::string(arg).c_str())) {
        tell_cannot_open(console, arg);
        continue;
      }
      read_list(file, index);
      file.close();
    }
  }
  index.print_callees(console.out());
  return 0;
}

int calledby_main(int argc, char** argv, common::Console& console) {
  common::Fatal out_of_memory(1, {"calledby: out of memory\n"});
  return common::run_guarded(console, out_of_memory, [&] {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    common::TextStream standard_input;
    standard_input.attach_fd(0);
    return run(args, standard_input, console);
  });
}

}  // namespace calledby
