// callsites on arbitrary bytes read as a located list: every line it
// writes must be FILE:LINE: text with a line number from the list, in
// order of file and line, and the same input must give the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "callsites/driver.h"
#include "common/located_list.h"
#include "common/name_order.h"
#include "common/text_stream.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

struct Run {
  std::string out, err;
  int status = -1;
  bool operator==(const Run&) const = default;
};

Run jump_list(std::string_view list, const callsites::Options& options) {
  Run run;
  common::Console console(&run.out, &run.err);
  common::Fatal out_of_memory(1, {"callsites: out of memory\n"});
  run.status = common::run_guarded(console, out_of_memory, [&] {
    common::TextStream in;
    in.attach_memory(list);
    function_graph::Builder builder;
    located_list::read(in, builder);
    return callsites::write_jump_list(builder.build(), options, console) ? 0 : 1;
  });
  return run;
}

// A line is FILE, ":", a line number, ": " and the text. File names may
// hold ":" too, so the number is the last ":DIGITS: " of the line.
void check_line(std::string_view line, std::string& previous_file, std::uint64_t& previous_number) {
  std::size_t end = line.rfind(": ");
  while (end != std::string_view::npos) {
    std::size_t digits = end;
    while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9') --digits;
    if (digits < end && digits > 0 && line[digits - 1] == ':') {
      std::string file(line.substr(0, digits - 1));
      std::uint64_t number = std::stoull(std::string(line.substr(digits, end - digits)));
      expect(number != 0, "line number 0:", std::string(line));
      int order = common::compare_names(previous_file, file);
      expect(previous_file.empty() || order < 0 || (order == 0 && number >= previous_number), "lines out of order:",
             std::string(line));
      previous_file = file;
      previous_number = number;
      return;
    }
    if (end == 0) break;
    end = line.rfind(": ", end - 1);
  }
  fuzz_checks::fail("a line without FILE:LINE:", std::string(line));
}

}  // namespace

// Layout of the input: a flags byte (bit 0: -d), the name as a field, then
// the call list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::InputFields input(data, size);
  callsites::Options options;
  options.definitions = input.byte() & 1;
  options.name = std::string(input.field());
  std::string_view list = input.rest();

  Run run = jump_list(list, options);
  expect(run.status == 0 || run.err == "Unknown name " + options.name + "\n", "unexpected message:", run.err);
  expect(run.status == 0 || run.out.empty(), "lines written for an unknown name");
  std::string previous_file;
  std::uint64_t previous_number = 0;
  for (std::size_t at = 0; at < run.out.size();) {
    std::size_t end = run.out.find('\n', at);
    expect(end != std::string::npos, "the last line has no line feed");
    check_line(std::string_view(run.out).substr(at, end - at), previous_file, previous_number);
    at = end + 1;
  }
  expect(jump_list(list, options) == run, "same input gave different bytes");
  return 0;
}
