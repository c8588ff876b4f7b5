// The report: every name in unsigned byte order, each on a line of its own
// after a line feed, then column tabs, then its defining files.
#pragma once

#include "common/output.h"
#include "filexref/name_index.h"

namespace filexref {

// Writes the whole index; an empty index writes nothing. The index is
// spent afterwards: it can no longer be added to.
void print_names(NameIndex& index, common::Output& out);

}  // namespace filexref
