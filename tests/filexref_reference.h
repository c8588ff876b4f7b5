// filexref's report worked out the plain way, for tests and the fuzz
// target to compare the real program with.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "plain_text.h"

namespace filexref_reference {

// std::string orders by unsigned bytes, so ordered maps give the report's
// order directly.
inline std::string report(std::string input, bool def_only) {
  input = plain_text::as_text(input);
  std::map<std::string, std::set<std::string>> index;
  std::optional<std::string> current_file;
  std::string text;
  for (std::size_t at = 0; plain_text::next_piece(input, at, 512, text);) {
    if (!text.empty() && text[0] == '\t') {
      if (!def_only) index[text.substr(1)];
    } else if (!text.empty() && text[0] == '*') {
      current_file = text.substr(1);
    } else {
      auto& files = index[text];
      if (current_file) files.insert(*current_file);
    }
  }
  std::string result;
  for (const auto& [name, files] : index) {
    result += "\n" + name + (name.size() <= 7 ? "\t\t\t" : "\t\t");
    bool first = true;
    for (const std::string& file : files) {
      result += (first ? "" : " ") + file;
      first = false;
    }
  }
  return result;
}

}  // namespace filexref_reference
