// The names of a table in byte order.
#pragma once

#include <vector>

#include "calledby/name_table.h"

namespace calledby {

// The numbers of all names of the table, ordered by their names: bytes
// compared as unsigned, a proper beginning of a name first.
std::vector<NameId> names_in_order(const NameTable& names);

}  // namespace calledby
