// calldot's reader, graph, selection and writer on arbitrary bytes, with
// -x, -f, -d and -r taken from the input. The graph must be the one worked
// out the plain way, with the same messages, and the same for the same
// input.
#include <cstdint>
#include <string>
#include <string_view>

#include "../calldot_reference.h"
#include "calldot/driver.h"
#include "fuzz_checks.h"

namespace {

using fuzz_checks::expect;

calldot_reference::Drawing draw(std::string_view list, const calldot::Options& options) {
  calldot_reference::Drawing drawing;
  common::Console console(&drawing.out, &drawing.err);
  common::Fatal out_of_memory(1, {"calldot: out of memory\n"});
  common::run_guarded(console, out_of_memory, [&] {
    common::TextStream in;
    in.attach_memory(list);
    calldot::draw_stream(in, options, console);
    return 0;
  });
  return drawing;
}

}  // namespace

// Layout of the input: a flags byte (bit 0: -x, bit 1: -f, bit 2: -d, bits
// 4 and 5: how many -r), the depth byte, the names given with -r as fields,
// then the call list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::InputFields input(data, size);
  unsigned flags = input.byte();
  unsigned depth = input.byte();
  calldot::Options options;
  options.rules.defined_only = flags & 1;
  options.clusters = flags & 2;
  if (flags & 4) options.rules.depth = depth;
  for (unsigned roots = (flags >> 4) & 3; roots > 0; --roots) options.rules.roots.emplace_back(input.field());
  std::string_view list = input.rest();

  if (fuzz_checks::may_be_located(list)) {
    calldot_reference::Drawing drawing = draw(list, options);
    expect(drawing.out.starts_with("digraph"), "no graph written");
    calldot_reference::Drawing again = draw(list, options);
    expect(again.out == drawing.out && again.err == drawing.err, "same input gave different bytes");
    return 0;
  }
  calldot_reference::Options plain{options.rules.roots, options.rules.depth, options.rules.defined_only,
                                   options.clusters};
  calldot_reference::Drawing expected = calldot_reference::draw(std::string(list), plain);
  calldot_reference::Drawing drawing = draw(list, options);
  expect(drawing.out == expected.out, "graph differs from the reference");
  expect(drawing.err == expected.err, "messages differ from the reference:", drawing.err);
  calldot_reference::Drawing again = draw(list, options);
  expect(again.out == drawing.out && again.err == drawing.err, "same input gave different bytes");
  return 0;
}
