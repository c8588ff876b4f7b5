// Calls through fields, linked by the graph: chains followed through the
// types of fields and typedefs, the fall back to the field's name, stores
// linked from their own file, and graphs without field records unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/function_graph.h"
#include "common/located_list.h"
#include "common/text_stream.h"

namespace {

using function_graph::Graph;

// Builds graphs from lists held in memory and checks which functions the calls through fields
// reach. A list goes through the text stream and the reader into a builder, and the tests then
// read the links, the merged edges and the roots of the finished graph. Field links are on unless
// a test turns them off, which happens before the list is read.
Graph graph_of(const std::string& list, bool link_fields = true) {
  common::TextStream in;
  in.attach_memory(list, 0);
  function_graph::Builder builder;
  builder.set_field_links(link_fields);
  located_list::read(in, builder);
  return builder.build();
}

// "caller:line -> target, target" per call, "(name)" after a call linked
// by field name only.
std::vector<std::string> field_calls_of(const Graph& graph) {
  std::vector<std::string> calls;
  const field_links::Links& links = graph.field_links();
  for (const field_links::FieldCall& call : links.calls()) {
    std::string text = graph.display(call.caller) + ":" + std::to_string(call.line) + " ->";
    for (function_graph::NodeId target : links.targets(call)) text += " " + graph.display(target);
    // The mark tells how the targets were found, so a call without a target has none: "probe_all:5
    // ->" ends at the arrow.
    if (call.by_name) text += " (name)";
    calls.push_back(text);
  }
  return calls;
}

// The probes are static in a.c and b.c while the calls stand in core.c, so they are reached only
// if a stored name is looked up from the file of the store. The store of missing_fn names a
// function without a definition and must add no target.
const std::string kDrivers = std::string(located_list::kHeader) +
                             "\n*bus.h\n"
                             "{device.driver device_driver 1\n"
                             "{device_driver.ops driver_ops 2\n"
                             "~driver_t device_driver 3\n"
                             "*a.c\n"
                             "a_probe 1 static\n"
                             "a_other 2\n"
                             "=driver_ops.probe a_probe 3\n"
                             "=widget.probe a_other 4\n"
                             "*b.c\n"
                             "b_probe 1 static\n"
                             "setup 2\n"
                             "=driver_t.ops.probe b_probe 3\n"
                             "=?.remove b_probe 4\n"
                             "=driver_ops.probe missing_fn 5\n"
                             "*core.c\n"
                             "probe_all 1\n"
                             "\t>device.driver.ops.probe 2\n"
                             "\t>?.probe 3\n"
                             "\t>device.driver.remove 4\n"
                             "\t>device.driver.nothing 5\n"
                             "\tplain 6\n";

TEST(FieldLinks, ChainsFollowFieldTypesAndTypedefs) {
  const Graph graph = graph_of(kDrivers);
  EXPECT_EQ(field_calls_of(graph),
            (std::vector<std::string>{"probe_all:2 -> a_probe b_probe", "probe_all:3 -> a_other a_probe b_probe (name)",
                                      "probe_all:4 -> b_probe (name)", "probe_all:5 ->"}));
  const field_links::Links& links = graph.field_links();
  const auto caller = graph.find("probe_all").at(0);
  std::vector<std::string> callees;
  for (const field_links::FieldEdge& edge : links.callees(caller))
    callees.push_back(graph.display(edge.callee) + (edge.by_name ? "?" : "") + ":" + std::to_string(links.lines(edge).size()));
  EXPECT_EQ(callees, (std::vector<std::string>{"a_other?:1", "a_probe:2", "b_probe:3"}));
  const auto b_probe = graph.find("b_probe").at(0);
  ASSERT_EQ(links.callers(b_probe).size(), 1u);
  EXPECT_TRUE(graph.called(b_probe));
  EXPECT_EQ(graph.roots().size(), 2u);  // probe_all and setup
}

// A store without a designator names its field by its place in the first
// member list of the type; a place in an array names the array's field.
TEST(FieldLinks, PlacesNameTheFieldsOfTheFirstMemberList) {
  const std::string list = std::string(located_list::kHeader) +
                           "\n*h.h\n{iface.open - 1\n{iface.write - 1\n{iface.tab - 1\n~iface_t iface 2\n"
                           "*other.h\n{iface.write - 1\n{iface.open - 2\n"
                           "*impl.c\ndo_open 1\ndo_write 2\nt0 3\n=iface_t.#1 do_write 4\n=iface.tab.#0 t0 5\n"
                           "=iface.#7 lost 6\n"
                           "*use.c\ngo 1\n\t>iface.write 2\n\t>iface_t.tab 3\n\t>?.open 4\n";
  EXPECT_EQ(field_calls_of(graph_of(list)), (std::vector<std::string>{"go:2 -> do_write", "go:3 -> t0", "go:4 ->"}));
}

TEST(FieldLinks, LeftOutOnRequestAndAbsentWithoutRecords) {
  EXPECT_TRUE(graph_of(kDrivers, false).field_links().empty());
  // Without links, the three functions stored in fields have no caller and join setup and
  // probe_all as roots.
  EXPECT_EQ(graph_of(kDrivers, false).roots().size(), 5u);
  const std::string plain = std::string(located_list::kHeader) + "\n*a.c\nf 1\n\tg 2\n";
  EXPECT_TRUE(graph_of(plain).field_links().empty());
}

}  // namespace
