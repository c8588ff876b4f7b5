// callview's reader, notes and page writer on arbitrary bytes, with a notes
// file taken from the input. The page's data block must read back as the
// graph worked out the plain way, the page around it must not change with
// the input, and the same input must give the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "../callview_reference.h"
#include "callview/driver.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

// A page is some 20 KB before its data: room for it at once spares the
// copies of a string grown in steps.
constexpr std::size_t kPageRoom = 64 << 10;

std::string view(std::string_view list, std::string_view notes) {
  std::string out, err;
  out.reserve(kPageRoom);
  common::Console console(&out, &err);
  common::Fatal out_of_memory(1, {"callview: out of memory\n"});
  common::run_guarded(console, out_of_memory, [&] {
    common::TextStream in;
    in.attach_memory(list);
    callview::view_stream(in, notes, console);
    return 0;
  });
  expect(err.empty(), "messages on a run in memory:", err);
  return out;
}

}  // namespace

// Layout of the input: the notes file as a field, then the call list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::InputFields input(data, size);
  std::string_view notes = input.field();
  std::string_view list = input.rest();

  std::string page = view(list, notes);
  if (fuzz_checks::may_be_located(list)) {
    expect(callview_reference::split_page(page).has_value(), "the page has no data block");
    expect(view(list, notes) == page, "same input gave different bytes");
    return 0;
  }
  auto graph = callview_reference::decode(page);
  expect(graph.has_value(), "the data block is not well formed");
  expect(*graph == callview_reference::expected(std::string(list), std::string(notes)),
         "page data differ from the reference");
  static const std::string empty_page = view("", "");
  expect(callview_reference::same_frame(page, empty_page), "the page around the data changed with the input");
  expect(view(list, notes) == page, "same input gave different bytes");
  return 0;
}
