#include "credentials/credential_backend.hpp"

#include <algorithm>
#include <optional>

#include "credentials/api_key.hpp"
#include "foundation/digest.hpp"
#include "platform/app_identity.hpp"

namespace vask::credentials {

namespace {

using foundation::SecretString;
using platform::KeychainErrorKind;

constexpr std::string_view kAccountPrefix = "provider.";
constexpr std::string_view kCustomPrefix = "custom_";
constexpr std::size_t kCustomSuffixLength = 24;
constexpr std::string_view kVerifiedStatus = "verified";

std::string custom_account(std::string_view provider_id) {
  return std::string(kAccountPrefix) + std::string(provider_id);
}

// The account of a built-in provider or a custom id; nothing for any other id.
std::optional<std::string> account_of(const CredentialBackend& backend,
                                      std::string_view provider_id) {
  if (std::optional<BuiltInProviderEntry> entry =
          backend.directory().built_in_provider(provider_id)) {
    return std::move(entry->credential_account);
  }
  if (is_custom_provider_id(provider_id)) return custom_account(provider_id);
  return std::nullopt;
}

ProviderCredentialStatus status_of(std::string_view provider_id, std::string_view account,
                                   bool configured) {
  return ProviderCredentialStatus{std::string(provider_id), configured,
                                  foundation::sha256_hex(account)};
}

// Reads one account and checks the key's form. NotConfigured means exactly "no item".
CredentialResult<SecretString> read_key(platform::Keychain& keychain, std::string_view account) {
  platform::KeychainResult<SecretString> stored = keychain.get(credential_service(), account);
  if (!stored) {
    switch (stored.error().kind) {
      case KeychainErrorKind::not_found:
        return std::unexpected(CredentialError::NotConfigured);
      case KeychainErrorKind::encoding_invalid:
        return std::unexpected(CredentialError::InvalidApiKey);
      default:
        return std::unexpected(CredentialError::ReadFailed);
    }
  }
  if (!validate_api_key(stored->reveal())) {
    return std::unexpected(CredentialError::InvalidApiKey);
  }
  return std::move(*stored);
}

CredentialResult<ProviderCredentialStatus> save_key(const CredentialBackend& backend,
                                                    std::string_view provider_id,
                                                    std::string_view account,
                                                    const SecretString& key) {
  if (!validate_api_key(key.reveal())) return std::unexpected(CredentialError::InvalidApiKey);
  platform::Keychain* keychain = backend.keychain();
  if (keychain == nullptr) return std::unexpected(CredentialError::BackendUnavailable);
  if (!keychain->set(credential_service(), account, key)) {
    return std::unexpected(CredentialError::WriteFailed);
  }
  return status_of(provider_id, account, true);
}

}  // namespace

std::string credential_service() {
  return std::string(platform::kBundleIdentifier) + ".credentials";
}

bool is_custom_provider_id(std::string_view provider_id) {
  if (provider_id.size() != kCustomPrefix.size() + kCustomSuffixLength ||
      !provider_id.starts_with(kCustomPrefix)) {
    return false;
  }
  for (char c : provider_id.substr(kCustomPrefix.size())) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return true;
}

CredentialResult<SecretString> load_provider_api_key(const CredentialBackend& backend,
                                                     std::string_view provider_id) {
  std::optional<std::string> account = account_of(backend, provider_id);
  if (!account) return std::unexpected(CredentialError::UnsupportedProvider);
  platform::Keychain* keychain = backend.keychain();
  if (keychain == nullptr) return std::unexpected(CredentialError::BackendUnavailable);

  CredentialResult<SecretString> current = read_key(*keychain, *account);
  if (!current && current.error() == CredentialError::NotConfigured &&
      provider_id == kGoogleProviderId) {
    return read_key(*keychain, kGoogleLegacyAccount);
  }
  return current;
}

CredentialResult<ProviderCredentialStatus> commit_verified_provider_api_key(
    const CredentialBackend& backend, const ConnectionReceiptSummary& receipt, SecretString key) {
  if (receipt.status != kVerifiedStatus) {
    return std::unexpected(CredentialError::UnverifiedReceipt);
  }
  std::optional<BuiltInProviderEntry> entry =
      backend.directory().built_in_provider(receipt.provider_id);
  if (!entry) return std::unexpected(CredentialError::UnsupportedProvider);
  if (std::ranges::find(entry->model_ids, receipt.model_id) == entry->model_ids.end()) {
    return std::unexpected(CredentialError::UnverifiedReceipt);
  }

  CredentialResult<ProviderCredentialStatus> saved =
      save_key(backend, receipt.provider_id, entry->credential_account, key);
  if (!saved) return saved;
  if (receipt.provider_id == kGoogleProviderId &&
      !backend.keychain()->remove(credential_service(), kGoogleLegacyAccount)) {
    return std::unexpected(CredentialError::LegacyRetirementFailed);
  }
  return saved;
}

CredentialResult<ProviderCredentialStatus> commit_verified_custom_provider_api_key(
    const CredentialBackend& backend, const ConnectionReceiptSummary& receipt, SecretString key) {
  if (receipt.status != kVerifiedStatus || !is_custom_provider_id(receipt.provider_id)) {
    return std::unexpected(CredentialError::UnverifiedReceipt);
  }
  return save_key(backend, receipt.provider_id, custom_account(receipt.provider_id), key);
}

CredentialResult<ProviderCredentialStatus> delete_provider_api_key(
    const CredentialBackend& backend, std::string_view provider_id) {
  std::optional<std::string> account = account_of(backend, provider_id);
  if (!account) return std::unexpected(CredentialError::UnsupportedProvider);
  platform::Keychain* keychain = backend.keychain();
  if (keychain == nullptr) return std::unexpected(CredentialError::BackendUnavailable);

  if (!keychain->remove(credential_service(), *account)) {
    return std::unexpected(CredentialError::DeleteFailed);
  }
  if (provider_id == kGoogleProviderId &&
      !keychain->remove(credential_service(), kGoogleLegacyAccount)) {
    return std::unexpected(CredentialError::DeleteFailed);
  }
  return status_of(provider_id, *account, false);
}

}  // namespace vask::credentials
