// Links from the places of a located list to their source lines: a URL
// made from a template in which {path}, {abspath} and {line} stand for a
// place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The scheme of a URL ("https" of "https://x"), empty for a relative
// reference: the letters, digits, "+", "-" and "." before its first ":",
// beginning with a letter.
std::string_view url_scheme(std::string_view url);

class LinkTemplate {
 public:
  // current_directory makes relative paths absolute for {abspath}, as
  // absolute_link_path does (no "." segment); where it is empty (not
  // known), {abspath} is the path as given, less its inner "." segments.
  LinkTemplate(std::string_view text, std::string_view current_directory);

  // Whether the template has an {abspath}, which needs the current directory.
  static bool uses_absolute_path(std::string_view text);

  // What the data put into a link may not do: the template alone (every
  // field empty) gives the link its scheme and its host.
  enum class Safety : std::uint8_t {
    kAsFilled = 0,
    // A relative link that begins with "//", as a path "//host/x" at its
    // start makes it, would name a host: "./" goes in front.
    kDotSlashFirst = 1,
    // The link's scheme is not the template's own (a path "javascript" in
    // "{path}:{line}"), or a host follows a scheme that had none
    // ("file:{path}"): no link is made.
    kRefused = 2,
  };
  // How a link filled from this template is made safe.
  Safety safety(std::string_view filled) const;

  // The template filled for a place: {line} is the line's digits (empty for
  // none). The bytes of the path and of the directory that are not
  // unreserved URL characters or "/" are written as %HH.
  std::string filled(std::string_view path, std::string_view line) const;

  // The link for a place, made safe; none where safety refuses it.
  std::optional<std::string> link(std::string_view path, std::uint64_t line) const;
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
  std::string own_;        // the template with every field empty
};

}  // namespace common
