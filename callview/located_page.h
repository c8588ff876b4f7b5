// The page of a located run: the function graph's nodes as the page's
// names, with their places, the lines of their calls and links made from
// the user's template.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/function_graph.h"
#include "common/output.h"
#include "callview/page_sources.h"

namespace callview {

// Notes as read, in order: (name, text).
using NoteLines = std::vector<std::pair<std::string, std::string>>;

struct LocatedPage {
  const function_graph::Graph& graph;
  // A note's name picks nodes as the graph's find() does; a later note for
  // a node replaces an earlier one.
  const NoteLines& notes;
  std::optional<std::string_view> link_template;  // -L
  std::string_view directory;  // the current directory, that {abspath} starts from
  const PageSources* sources = nullptr;  // none: a page without sources
};

// The paths of the graph's files in the order of the page's files (byte
// order), which is the order in which sources are read for it.
std::vector<std::string_view> page_file_paths(const function_graph::Graph& graph);

// The page's data (before deflate and base64): what a plain page holds,
// then what a located page adds (see page.js).
std::string located_page_data(const LocatedPage& page);

void write_located_page(common::Output& out, const LocatedPage& page);

}  // namespace callview
