// Counts how the calls through fields of a located list (callscan -m -n -f)
// are linked: the share of call sites with at least one target, and the
// mean number of targets where the type was followed and where only the
// field's name was; with a count after the list, that many linked sites
// drawn at random (a fixed seed), with their targets, to be read by hand.
// Built and run by field_links.sh.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/function_graph.h"
#include "common/text_stream.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: field_links LOCATED-LIST [SAMPLE]\n");
    return 2;
  }
  common::TextStream in;
  if (!in.open_file(argv[1])) {
    std::fprintf(stderr, "field_links: cannot open %s\n", argv[1]);
    return 1;
  }
  function_graph::Builder builder;
  located_list::read(in, builder);
  const function_graph::Graph graph = builder.build();
  const field_links::Links& links = graph.field_links();
  std::size_t sites = 0, typed = 0, by_name = 0, typed_targets = 0, name_targets = 0;
  for (const field_links::FieldCall& call : links.calls()) {
    ++sites;
    if (call.target_count == 0) continue;
    (call.by_name ? by_name : typed) += 1;
    (call.by_name ? name_targets : typed_targets) += call.target_count;
  }
  const auto share = [&](std::size_t n) { return sites ? 100.0 * static_cast<double>(n) / static_cast<double>(sites) : 0; };
  const auto mean = [](std::size_t total, std::size_t n) { return n ? static_cast<double>(total) / static_cast<double>(n) : 0; };
  std::printf("call sites through fields: %zu\n", sites);
  std::printf("linked: %zu (%.1f%%)\n", typed + by_name, share(typed + by_name));
  std::printf("  by type: %zu (%.1f%%), mean targets %.2f\n", typed, share(typed), mean(typed_targets, typed));
  std::printf("  by field name only: %zu (%.1f%%), mean targets %.2f\n", by_name, share(by_name),
              mean(name_targets, by_name));
  if (argc == 3) {
    std::vector<const field_links::FieldCall*> linked;
    for (const field_links::FieldCall& call : links.calls())
      if (call.target_count != 0 && call.caller != field_links::kNoCaller) linked.push_back(&call);
    std::mt19937 random(31);
    std::shuffle(linked.begin(), linked.end(), random);
    linked.resize(std::min<std::size_t>(linked.size(), std::strtoul(argv[2], nullptr, 10)));
    for (const field_links::FieldCall* call : linked) {
      std::printf("%s:%u: %s%s ->", std::string(graph.file(call->caller)).c_str(), call->line,
                  graph.display(call->caller).c_str(), call->by_name ? " (by name)" : "");
      for (function_graph::NodeId target : links.targets(*call)) std::printf(" %s", graph.display(target).c_str());
      std::printf("\n");
    }
  }
  return 0;
}
