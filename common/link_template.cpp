/*
 * Splits a link template once, in the constructor, into literal text and fields, then fills it for
 * each place. link is the whole path: filled joins the pieces and escapes the paths, and safety
 * compares the scheme and host part of the result with those of own_, the template's literal text
 * alone. The object is not changed after construction.
 */
#include "common/link_template.h"

#include <array>
#include <utility>

#include "common/link_paths.h"

namespace common {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Schemes are compared without regard to case ("JavaScript:" is "javascript:").
bool same_scheme(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Whether a host part ("//" after the scheme's ":", or at the start of a
// relative reference) begins the URL.
bool has_host_part(std::string_view url) {
  std::string_view scheme = url_scheme(url);
  return url.substr(scheme.empty() ? 0 : scheme.size() + 1).starts_with("//");
}

// The numbers are cast to LinkTemplate::Field, which is private and cannot be named here, so they
// must follow the order of its enumerators; 0, kText, is left to mean that no field was found.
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
    if (!literal.empty()) pieces_.push_back({Field::kText, std::move(literal)});
    // A moved-from string has no specified content, so it is emptied before the next piece is
    // gathered.
    literal.clear();
    pieces_.push_back({static_cast<Field>(found), {}});
    at += length;
  }
  if (!literal.empty()) pieces_.push_back({Field::kText, std::move(literal)});
  for (const Piece& piece : pieces_) own_ += piece.text;
}

std::string_view url_scheme(std::string_view url) {
  if (url.empty() || !is_letter(url[0])) return {};
  for (std::size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return url.substr(0, i);
    // Any other character before a ":" means there is no scheme, so "src/a.c:3" has none, while
    // "a.c:3" has the scheme "a.c".
    if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

LinkTemplate::Safety LinkTemplate::safety(std::string_view filled) const {
  std::string_view scheme = url_scheme(filled);
  // Past this line both schemes agree, so an empty one below means that the template has none
  // either. "{path}:{line}" filled as "a.c:3" stops here, since ":" alone has no scheme.
  if (!same_scheme(scheme, url_scheme(own_))) return Safety::kRefused;
  if (!has_host_part(filled) || has_host_part(own_)) return Safety::kAsFilled;
  return scheme.empty() ? Safety::kDotSlashFirst : Safety::kRefused;
}

bool LinkTemplate::uses_absolute_path(std::string_view text) { return text.find("{abspath}") != std::string_view::npos; }

std::string LinkTemplate::filled(std::string_view path, std::string_view line) const {
  std::string url;
  for (const Piece& piece : pieces_) {
    switch (piece.field) {
      case Field::kText: url += piece.text; break;
      case Field::kPath: append_url_path(url, path); break;
      // The path is joined first and escaped after, so the directory's bytes are escaped too.
      case Field::kAbsolutePath: append_url_path(url, absolute_link_path(directory_, path)); break;
      // The line goes in unescaped, so callers of filled must pass digits or nothing; link passes
      // the output of std::to_string.
      case Field::kLine: url += line; break;
    }
  }
  return url;
}

std::optional<std::string> LinkTemplate::link(std::string_view path, std::uint64_t line) const {
  std::string url = filled(path, std::to_string(line));
  switch (safety(url)) {
    case Safety::kAsFilled: return url;
    // "//host/x" becomes ".///host/x", which begins neither with a host part nor with a scheme, as
    // "." is no letter.
    case Safety::kDotSlashFirst: return "./" + url;
    case Safety::kRefused: break;
  }
  return std::nullopt;
}

}  // namespace common
