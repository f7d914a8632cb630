// An Ed25519 key pair made for one test run, and catalog documents signed with it.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "catalog_sync/signed_catalog.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "provider_catalog/built_in_providers.hpp"

namespace vask::catalog_sync::testing {

inline std::string to_hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

class CatalogSigner {
 public:
  CatalogSigner() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    key_.reset(key);
  }

  std::string public_key_hex() const {
    std::string bytes(32, '\0');
    std::size_t length = bytes.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(bytes.data()),
                                &length);
    return to_hex(bytes);
  }

  std::string sign_hex(const std::string& message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_.get());
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    return to_hex(signature);
  }

  // A document for `providers` at `version`, signed over the canonical providers JSON.
  foundation::Json document(const std::string& version, const foundation::Json& providers) const {
    std::vector<provider_catalog::StatedCloudProviderDescriptor> stated;
    for (const foundation::Json& entry : providers) {
      stated.push_back(*provider_catalog::read_stated_cloud_provider_descriptor(entry));
    }
    foundation::Json document = foundation::Json::object();
    document["catalogVersion"] = version;
    document["providers"] = providers;
    document["signature"] = {
        {"algorithm", "ed25519"},
        {"keyId", "vask-catalog-v1"},
        {"value", sign_hex(signed_catalog_message(version, signed_providers_json(stated)))}};
    return document;
  }

 private:
  struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
};

// The built-in "openai" entry as a signed catalog would state it, renamed.
inline foundation::Json signed_openai_entry(const std::string& display_name) {
  auto entry =
      provider_catalog::to_cloud_provider_descriptor(**provider_catalog::provider("openai"));
  entry.display_name = display_name;
  entry.models.resize(2);
  entry.default_model_id = entry.models.front().model_id;
  return provider_catalog::write_cloud_provider_descriptor(entry);
}

}  // namespace vask::catalog_sync::testing
