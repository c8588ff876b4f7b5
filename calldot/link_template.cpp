/*
 * Splits a URL template once into pieces of literal text and fields, so that each link is made by
 * walking the pieces and appending what each stands for.
 */
#include "calldot/link_template.h"

#include <array>
#include <utility>

#include "common/link_paths.h"

namespace calldot {

namespace {

// The numbers are the values of Field, which the constructor casts them to, so both must keep the
// same order. 0 is kText and here means that no field matched.
constexpr std::array<std::pair<std::string_view, int>, 3> kFields = {{
    {"{path}", 1},
    {"{abspath}", 2},
    {"{line}", 3},
}};

}  // namespace

LinkTemplate::LinkTemplate(std::string_view text, std::string_view current_directory)
    : text_(text), directory_(current_directory) {
  // Pieces of text between the fields; a "{" that begins none is text.
  std::string literal;
  std::size_t at = 0;
  while (at < text.size()) {
    int found = 0;
    std::size_t length = 0;
    for (const auto& [name, field] : kFields) {
      if (text.substr(at).starts_with(name)) {
        found = field;
        length = name.size();
      }
    }
    if (found == 0) {
      literal += text[at++];
      continue;
    }
    // Text before a field is stored first, to keep the template's order: "x{path}#{line}" gives
    // the text x, the path, the text # and the line. The clear makes the moved-from string empty
    // for the next piece.
    if (!literal.empty()) pieces_.push_back({Field::kText, std::move(literal)});
    literal.clear();
    pieces_.push_back({static_cast<Field>(found), {}});
    at += length;
  }
  if (!literal.empty()) pieces_.push_back({Field::kText, std::move(literal)});
}

bool LinkTemplate::uses_absolute_path(std::string_view text) { return text.find("{abspath}") != std::string_view::npos; }

std::string LinkTemplate::link(std::string_view path, std::uint32_t line) const {
  std::string url;
  for (const Piece& piece : pieces_) {
    switch (piece.field) {
      case Field::kText: url += piece.text; break;
      case Field::kPath: common::append_url_path(url, path); break;
      case Field::kAbsolutePath: common::append_url_path(url, common::absolute_link_path(directory_, path)); break;
      case Field::kLine: url += std::to_string(line); break;
    }
  }
  return url;
}

}  // namespace calldot
