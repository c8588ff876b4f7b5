// The fixed parts of the page: its style sheet and its script, the same in
// every page. Neither holds "</" or "<!--", so that both stand safely in
// their elements. They are the files page.css, located_page.css and
// page.js, embedded at build time as they are (embed_page.cmake).
#pragma once

#include <string_view>

namespace callview {

extern const std::string_view kPageStyle;
// The style of a located page: the plain one and what the located views add.
extern const std::string_view kLocatedPageStyle;
// The script of a page for a plain run.
extern const std::string_view kPageScript;
// The script of a page for a located run: the plain one, and what a
// located page's data adds to the view (places, call lines, links).
extern const std::string_view kLocatedPageScript;

}  // namespace callview
