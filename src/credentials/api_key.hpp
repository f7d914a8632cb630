// The form every provider API key must have before the vault stores or returns it.
#pragma once

#include <cstddef>
#include <string_view>

#include "credentials/credential_error.hpp"

namespace vask::credentials {

inline constexpr std::size_t kMinApiKeyBytes = 16;
inline constexpr std::size_t kMaxApiKeyBytes = 4096;

// Accepts UTF-8 text of kMinApiKeyBytes to kMaxApiKeyBytes bytes without any Unicode White_Space
// character; anything else is InvalidApiKey.
CredentialResult<void> validate_api_key(std::string_view key);

}  // namespace vask::credentials
