#include "credentials/provider_credential_status.hpp"

namespace vask::credentials {

foundation::Json to_json(const ProviderCredentialStatus& status) {
  foundation::Json json = foundation::Json::object();
  json["providerId"] = status.provider_id;
  json["configured"] = status.configured;
  json["accountDigest"] = status.account_digest;
  return json;
}

}  // namespace vask::credentials
