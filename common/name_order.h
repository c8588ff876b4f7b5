// Byte-wise name order: bytes are taken as unsigned, the first differing
// byte decides, and a proper beginning of a name comes before the name.
#pragma once

#include <cstring>
#include <string_view>

namespace common {

inline int compare_names(std::string_view a, std::string_view b) {
  std::size_t common_length = a.size() < b.size() ? a.size() : b.size();
  int order = common_length ? std::memcmp(a.data(), b.data(), common_length) : 0;
  if (order != 0) return order;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace common
