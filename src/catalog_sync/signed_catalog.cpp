#include "catalog_sync/signed_catalog.hpp"

#include <openssl/evp.h>

#include <memory>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::catalog_sync {

namespace {

using foundation::Json;

constexpr std::size_t kMaxCatalogBodyBytes = 2'097'152;
constexpr std::size_t kEd25519KeyBytes = 32;

struct SignatureFields {
  std::string algorithm;
  std::string key_id;
  std::string value;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SignatureFields;
    return closed_record("CatalogSignature", required(&T::algorithm, "algorithm"),
                         required(&T::key_id, "keyId"), required(&T::value, "value"));
  }
};

struct ManifestFields {
  std::string catalog_version;
  std::vector<Json> providers;
  SignatureFields signature;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ManifestFields;
    return closed_record("SignedCatalogManifest", required(&T::catalog_version, "catalogVersion"),
                         required(&T::providers, "providers"),
                         required(&T::signature, "signature"));
  }
};

std::optional<std::string> decode_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::expected<SignedCatalogManifest, std::string_view> read_signed_catalog_manifest(
    std::string_view body) {
  const auto invalid = std::unexpected(kManifestInvalid);
  foundation::Result<Json> json = foundation::read_json(body, {.max_bytes = kMaxCatalogBodyBytes});
  if (!json) return invalid;
  foundation::Result<ManifestFields> fields = foundation::read_json_value<ManifestFields>(*json);
  if (!fields) return invalid;
  SignedCatalogManifest manifest;
  for (const Json& element : fields->providers) {
    if (element.is_object() && element.contains("supportsStrictJsonSchema") &&
        !element["supportsStrictJsonSchema"].is_boolean()) {
      return invalid;
    }
    auto stated = provider_catalog::read_stated_cloud_provider_descriptor(element);
    if (!stated) return invalid;
    manifest.providers.push_back(std::move(*stated));
  }
  manifest.catalog_version = std::move(fields->catalog_version);
  manifest.algorithm = std::move(fields->signature.algorithm);
  manifest.key_id = std::move(fields->signature.key_id);
  manifest.signature = std::move(fields->signature.value);
  if (foundation::trim_white_space(manifest.catalog_version).empty() ||
      manifest.catalog_version.size() > kMaxCatalogVersionBytes || manifest.providers.empty() ||
      manifest.providers.size() > kMaxCatalogProviders || manifest.algorithm != kCatalogAlgorithm ||
      manifest.key_id != kCatalogKeyId) {
    return invalid;
  }
  return manifest;
}

std::string signed_providers_json(
    const std::vector<provider_catalog::StatedCloudProviderDescriptor>& providers) {
  Json list = Json::array();
  for (const auto& [descriptor, declared_strict] : providers) {
    Json entry = Json::object();
    entry["providerId"] = descriptor.provider_id;
    entry["displayName"] = descriptor.display_name;
    entry["displayNameKey"] = descriptor.display_name_key;
    entry["protocol"] = std::string(foundation::enum_text(descriptor.protocol));
    if (declared_strict) entry["supportsStrictJsonSchema"] = *declared_strict;
    entry["origin"] = descriptor.origin;
    entry["endpointPath"] = descriptor.endpoint_path;
    entry["defaultModelId"] = descriptor.default_model_id;
    entry["models"] = foundation::write_json_value(descriptor.models);
    entry["custom"] = descriptor.custom;
    list.push_back(std::move(entry));
  }
  return foundation::write_compact_json(list);
}

std::expected<std::string, std::string_view> decode_verification_key(std::string_view hex) {
  std::optional<std::string> bytes = decode_hex(hex);
  if (!bytes || bytes->size() != kEd25519KeyBytes) {
    return std::unexpected(kVerificationKeyInvalid);
  }
  return std::move(*bytes);
}

std::string signed_catalog_message(std::string_view catalog_version,
                                   std::string_view providers_json) {
  std::string message(kSignedMessagePrefix);
  message.push_back('\0');
  message.append(catalog_version);
  message.push_back('\0');
  message.append(providers_json);
  return message;
}

std::expected<void, std::string_view> verify_catalog_signature(std::string_view key_bytes,
                                                               std::string_view catalog_version,
                                                               std::string_view providers_json,
                                                               std::string_view signature_hex) {
  const auto invalid = std::unexpected(kSignatureInvalid);
  std::optional<std::string> signature = decode_hex(signature_hex);
  if (!signature || key_bytes.size() != kEd25519KeyBytes) return invalid;
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key_bytes.data()),
      key_bytes.size()));
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!key || !context) return invalid;
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return invalid;
  }
  const std::string message = signed_catalog_message(catalog_version, providers_json);
  if (EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                       signature->size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
    return invalid;
  }
  return {};
}

}  // namespace vask::catalog_sync
