// The fixed parts of the page: its style sheet and its script, the same in
// every page. Neither holds "</" or "<!--", so that both stand safely in
// their elements.
#pragma once

#include <string_view>

namespace callview {

extern const std::string_view kPageStyle;
extern const std::string_view kPageScript;

}  // namespace callview
