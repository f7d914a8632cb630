#include "foundation/diagnostic_field_name.hpp"

#include <algorithm>
#include <cstddef>

#include "foundation/digest.hpp"

namespace vask::foundation {
namespace {

constexpr std::size_t kMaxPlainNameBytes = 64;
constexpr std::size_t kOpaqueDigestDigits = 16;

bool is_plain_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '_';
}

}  // namespace

std::string privacy_safe_diagnostic_field_name(std::string_view name) {
  if (name.size() <= kMaxPlainNameBytes && std::ranges::all_of(name, is_plain_name_character)) {
    return std::string(name);
  }
  return "opaque_field_" + sha256_hex(name).substr(0, kOpaqueDigestDigits);
}

}  // namespace vask::foundation
