// Links from the nodes of a located graph to their source lines: a URL made
// from a template in which {path}, {abspath} and {line} stand for a place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calldot {

class LinkTemplate {
 public:
  // current_directory makes relative paths absolute for {abspath}, as
  // common::absolute_link_path does (no "." segment); where it is empty
  // (not known), {abspath} is the path as given, less its inner "." segments.
  LinkTemplate(std::string_view text, std::string_view current_directory);

  // Whether the template has an {abspath}, which needs the current directory.
  static bool uses_absolute_path(std::string_view text);

  // The URL for a place. The bytes of the path and of the directory that
  // are not unreserved URL characters or "/" are written as %HH.
  std::string link(std::string_view path, std::uint32_t line) const;
  std::string_view text() const { return text_; }

 private:
  enum class Field { kText, kPath, kAbsolutePath, kLine };
  struct Piece {
    Field field;
    std::string text;  // for kText
  };

  std::string text_;
  std::vector<Piece> pieces_;
  std::string directory_;  // empty when not known
};

}  // namespace calldot
