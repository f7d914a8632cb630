// The provider-key vault: cloud provider API keys kept in the Keychain under the application's
// credentials service, one item per provider. A key is saved only together with a verified
// connection receipt, and is handed out in a buffer that is wiped when released.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "credentials/connection_receipt.hpp"
#include "credentials/credential_error.hpp"
#include "credentials/provider_credential_status.hpp"
#include "credentials/provider_directory.hpp"
#include "foundation/secret_string.hpp"
#include "platform/keychain.hpp"

namespace vask::credentials {

inline constexpr std::string_view kGoogleProviderId = "google";
// Where an earlier build kept the Google key; read only when the current item is missing.
inline constexpr std::string_view kGoogleLegacyAccount = "provider.gemini-3.6-flash";

// The Keychain service of the vault: the bundle identifier followed by ".credentials". The data
// store keeps its database secret under the same service.
std::string credential_service();

// Whether `provider_id` has the custom-provider form: "custom_" and 24 lower-case hex digits.
bool is_custom_provider_id(std::string_view provider_id);

class CredentialBackend {
 public:
  // A null `keychain` (the Keychain could not be opened) makes every operation fail with
  // BackendUnavailable. Requires: `directory` is not null.
  CredentialBackend(std::shared_ptr<platform::Keychain> keychain,
                    std::shared_ptr<const ProviderDirectory> directory)
      : keychain_(std::move(keychain)), directory_(std::move(directory)) {}

  platform::Keychain* keychain() const { return keychain_.get(); }
  const ProviderDirectory& directory() const { return *directory_; }

 private:
  std::shared_ptr<platform::Keychain> keychain_;
  std::shared_ptr<const ProviderDirectory> directory_;
};

// The stored key of a built-in provider (its credential account) or of a custom id
// ("provider." + id). For "google", a missing item falls back to kGoogleLegacyAccount; any other
// read failure does not. Errors: UnsupportedProvider (any other id), NotConfigured (nothing
// stored), ReadFailed, InvalidApiKey (the stored key fails validate_api_key), BackendUnavailable.
CredentialResult<foundation::SecretString> load_provider_api_key(const CredentialBackend& backend,
                                                                 std::string_view provider_id);

// Saves `key` for a built-in provider after a passed connection test; the key is wiped on return.
// Checks in order: receipt status "verified" (else UnverifiedReceipt), built-in provider (else
// UnsupportedProvider), model among its built-in models (else UnverifiedReceipt), validate_api_key
// (else InvalidApiKey). Then replaces the item (WriteFailed) and, for "google", deletes the legacy
// item (LegacyRetirementFailed). Returns the status with `configured` true.
CredentialResult<ProviderCredentialStatus> commit_verified_provider_api_key(
    const CredentialBackend& backend, const ConnectionReceiptSummary& receipt,
    foundation::SecretString key);

// Saves `key` for a custom provider; the key is wiped on return. UnverifiedReceipt unless the
// status is "verified" and the provider id has the custom form; InvalidApiKey; WriteFailed.
// Returns the status with `configured` true.
CredentialResult<ProviderCredentialStatus> commit_verified_custom_provider_api_key(
    const CredentialBackend& backend, const ConnectionReceiptSummary& receipt,
    foundation::SecretString key);

// Deletes the key of a custom id or a built-in provider (for "google" also the legacy item); a
// missing item is not an error. Errors: UnsupportedProvider, DeleteFailed, BackendUnavailable.
// Returns the status with `configured` false.
CredentialResult<ProviderCredentialStatus> delete_provider_api_key(
    const CredentialBackend& backend, std::string_view provider_id);

}  // namespace vask::credentials
