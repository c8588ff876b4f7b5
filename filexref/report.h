// The report: every name in unsigned byte order, each on a line of its own
// after a line feed, then column tabs, then its defining files.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/function_graph.h"
#include "common/output.h"
#include "common/pair_list.h"
#include "filexref/name_index.h"

namespace filexref {

// The index in report order: every name in unsigned byte order, and after
// each name its defining files, in byte order, each once. Making the walk
// ends reading: the index can no longer be added to.
class ReportWalk {
 public:
  explicit ReportWalk(NameIndex& index);

  // The next name; false when every name has been given.
  bool next_name(std::string_view& name);
  // The next file of the name given last; false when it has no more.
  bool next_file(std::string_view& file);

 private:
  std::string_view file_text(std::uint32_t rank) const { return file_names_.text(file_order_[rank]); }

  const NameIndex& index_;
  const NameTable& names_;
  const NameTable& file_names_;
  std::vector<std::uint32_t> name_order_;
  std::vector<std::uint32_t> file_order_;
  std::vector<std::uint32_t> file_rank_;
  // Every file of a name but its first, as (name's place, file's rank),
  // sorted: the files of each name come together and in order.
  common::RankedPairs further_;
  std::size_t next_further_ = 0;
  std::size_t next_place_ = 0;  // the place of the next name to give
  // The first file of the name given last, while it is still to come: it
  // joins the further files, which are already in order.
  bool first_pending_ = false;
  std::uint32_t first_rank_ = 0;
};

// Writes the whole index; an empty index writes nothing. The index is
// spent afterwards: it can no longer be added to.
void print_names(NameIndex& index, common::Output& out);

// Writes the report of a located run in the same layout: every name of the
// graph in byte order (under def_only, the defined ones only), each with
// the places of its definition lines, "file:line", in byte order of the
// files and then by line, each once. A definition line without a number
// gives its file alone; one before any file line gives no place. A macro's
// definition is followed by kMacroMark. References are not listed.
inline constexpr std::string_view kMacroMark = " (macro)";

void print_places(const function_graph::Graph& graph, bool def_only, common::Output& out);

}  // namespace filexref
