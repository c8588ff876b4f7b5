// Writes the page: one self-contained HTML document with the graph as data,
// the fixed style and script, and a content security policy that allows
// nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "callview/view_graph.h"
#include "common/output.h"

namespace callview {

// Appends bytes as the page shows them: valid UTF-8 as itself, every other
// byte as \xHH (two upper-case hex digits).
void append_shown(std::string& out, std::string_view bytes);

// Appends an unsigned number in 7-bit groups, the low group first, the
// high bit of each byte set while more follow.
void append_number(std::string& out, std::uint64_t value);

// The graph in the page's data form (before base64): see page_script.cpp.
std::string page_data(const ViewGraph& graph);

// The whole page.
void write_page(common::Output& out, const ViewGraph& graph);

}  // namespace callview
