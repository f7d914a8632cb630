#include "credentials/api_key.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vask::credentials {

namespace {

// True when `text` is well-formed UTF-8 holding no White_Space character.
bool is_text_without_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0 || u_isUWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace

CredentialResult<void> validate_api_key(std::string_view key) {
  if (key.size() < kMinApiKeyBytes || key.size() > kMaxApiKeyBytes ||
      !is_text_without_white_space(key)) {
    return std::unexpected(CredentialError::InvalidApiKey);
  }
  return {};
}

}  // namespace vask::credentials
