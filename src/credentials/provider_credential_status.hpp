// What the vault reports about one provider's key, without revealing anything about the key.
#pragma once

#include <string>

#include "foundation/record.hpp"

namespace vask::credentials {

// JSON members in the order providerId, configured, accountDigest.
struct ProviderCredentialStatus {
  std::string provider_id;
  bool configured = false;
  std::string account_digest;  // sha256_hex of the Keychain account name

  friend bool operator==(const ProviderCredentialStatus&,
                         const ProviderCredentialStatus&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderCredentialStatus;
    return closed_record("ProviderCredentialStatus",
                         required(&T::provider_id, "providerId"),
                         required(&T::configured, "configured"),
                         required(&T::account_digest, "accountDigest"));
  }
};

}  // namespace vask::credentials
