// Located call lists of a small tree for the end-to-end tables: two
// directories each with a static helper, a static function in a header
// used from two files, three external infos in three directories, a call
// before any definition of a section, and a path of 600 bytes.
#pragma once

#include <string>

namespace located_tree {

const std::string kHeader = "#calltools located call list 1\n";
const std::string kLongPath = "d/" + std::string(596, 'p') + ".c";

const std::string kTree = kHeader +
                          "*a/one.c\n"
                          "helper 3 static\n"
                          "run_a 8\n"
                          "\thelper 9\n"
                          "\tinfo 10\n"
                          "\thelper 11\n"
                          "\tshow 12\n"
                          "*b/two.c\n"
                          "\tearly 1\n"
                          "helper 4 static\n"
                          "run_b 9\n"
                          "\tinfo 10\n"
                          "\thelper 13\n"
                          "\tshow 12\n"
                          "\thelper 11\n"
                          "*inc/util.h\n"
                          "show 2 static\n"
                          "*a/log/info.c\n"
                          "info 20\n"
                          "*b/info.c\n"
                          "info 30\n"
                          "*c/info.c\n"
                          "info 40\n"
                          "*main.c\n"
                          "main 2\n"
                          "\tinfo 3\n"
                          "\trun_a 4\n"
                          "\trun_b 5\n"
                          "\tprintf 6\n"
                          "\tinfo 7\n"
                          "*" + kLongPath + "\n"
                          "deep 5\n"
                          "\tshow 6\n"
                          "\tprintf 7\n";

// A plain list to join with the tree: use in x/p.c calls info, which it
// cannot tell apart, and show; c/info.c defines info once more, without a
// line.
const std::string kPlain = "*x/p.c\nuse\n\tinfo\n\tshow\n*c/info.c\ninfo\n";

}  // namespace located_tree
