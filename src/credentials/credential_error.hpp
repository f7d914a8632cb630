// The failures of the provider-key vault, each with the fixed English text shown to people.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace vask::credentials {

enum class CredentialError : std::uint8_t {
  InvalidApiKey,
  UnsupportedProvider,
  BackendUnavailable,
  NotConfigured,  // no key is stored; told apart from every other failure
  WriteFailed,
  ReadFailed,
  DeleteFailed,
  UnverifiedReceipt,
  LegacyRetirementFailed,
};

template <class T>
using CredentialResult = std::expected<T, CredentialError>;

// The display text of `error`, e.g. "provider API key format is invalid".
std::string_view credential_error_message(CredentialError error);

}  // namespace vask::credentials
