// What the vault reports about one provider's key, without revealing anything about the key.
#pragma once

#include <string>

#include "foundation/json.hpp"

namespace vask::credentials {

struct ProviderCredentialStatus {
  std::string provider_id;
  bool configured = false;
  std::string account_digest;  // sha256_hex of the Keychain account name

  friend bool operator==(const ProviderCredentialStatus&,
                         const ProviderCredentialStatus&) = default;
};

// {"providerId", "configured", "accountDigest"} in that order.
foundation::Json to_json(const ProviderCredentialStatus& status);

}  // namespace vask::credentials
