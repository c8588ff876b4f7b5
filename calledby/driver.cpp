#include "calledby/driver.h"

#include <string>

#include "callscan/call_list.h"
#include "common/line_piece.h"

namespace calledby {

namespace {

// A line is taken in pieces of at most this many bytes less one.
constexpr std::size_t kPieceBufferSize = 512;

}  // namespace

void read_list(common::TextStream& in, CalleeIndex& index) {
  // Pieces are gathered in a batch and handed to the index together.
#ifdef CALLTOOLS_SMALL_BUFFERS
  constexpr std::size_t kBatchBytes = 1024;  // fuzzing builds: batches end often
#else
  constexpr std::size_t kBatchBytes = 64 * 1024;
#endif
  std::vector<char> bytes(kBatchBytes);
  std::vector<ListLine> lines;
  lines.reserve(kBatchBytes / 2);
  for (bool at_end = false; !at_end;) {
    lines.clear();
    for (std::size_t used = 0; used + kPieceBufferSize <= bytes.size();) {
      std::size_t n = in.read_piece(&bytes[used], kPieceBufferSize);
      if (n == 0) {
        at_end = true;
        break;
      }
      // Each piece is a line of its own, told by its first byte.
      std::string_view text = common::piece_text(&bytes[used], n);
      used += n + 1;
      call_list::Line line = call_list::classify(text);
      if (line.kind == call_list::Line::kDefinition) lines.push_back({ListLine::kDefinition, line.text});
      if (line.kind == call_list::Line::kCall) lines.push_back({ListLine::kCall, line.text});
    }
    index.add_lines(lines.data(), lines.size());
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
        console.message({"Cannot open ", arg, "\n"});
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
