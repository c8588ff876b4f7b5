// SHA-256, for the hashes of the page's script and style that its content
// security policy names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace callview {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// Standard base64 with padding.
std::string base64(std::string_view bytes);

// "sha256-" and the base64 of the digest: a source of a security policy.
std::string csp_hash(std::string_view bytes);

}  // namespace callview
