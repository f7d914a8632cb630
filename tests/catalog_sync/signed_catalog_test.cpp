#include "catalog_sync/signed_catalog.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "catalog_sync/catalog_signer.hpp"
#include "foundation/json_writer.hpp"

namespace vask::catalog_sync {
namespace {

using foundation::Json;
using testing::CatalogSigner;
using testing::signed_openai_entry;

struct Verified {
  std::expected<SignedCatalogManifest, std::string_view> manifest;
  std::expected<void, std::string_view> signature;
};

Verified verify(const CatalogSigner& signer, const std::string& body) {
  Verified verified{read_signed_catalog_manifest(body), {}};
  if (!verified.manifest) return verified;
  verified.signature = verify_catalog_signature(
      *decode_verification_key(signer.public_key_hex()), verified.manifest->catalog_version,
      signed_providers_json(verified.manifest->providers), verified.manifest->signature);
  return verified;
}

// The same object with its members in reverse order, at every depth.
Json reversed(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(reversed(element));
    return out;
  }
  if (!value.is_object()) return value;
  Json out = Json::object();
  std::vector<std::pair<std::string, Json>> members;
  for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), *it);
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    out[it->first] = reversed(it->second);
  return out;
}

TEST(SignedCatalogTest, TheSignatureCoversTheCanonicalEntriesOnly) {
  CatalogSigner signer;
  const Json document = signer.document("1.2.0", Json::array({signed_openai_entry("Signed / é")}));
  const std::string compact = foundation::write_compact_json(document);

  Verified original = verify(signer, compact);
  ASSERT_TRUE(original.manifest.has_value());
  EXPECT_TRUE(original.signature.has_value());

  Verified reindented = verify(signer, reversed(document).dump(4));
  ASSERT_TRUE(reindented.manifest.has_value());
  EXPECT_TRUE(reindented.signature.has_value());

  std::string flipped = compact;
  flipped[flipped.find("Signed")] = 's';
  Verified tampered = verify(signer, flipped);
  ASSERT_TRUE(tampered.manifest.has_value());
  EXPECT_EQ(tampered.signature.error(), kSignatureInvalid);

  EXPECT_FALSE(verify_catalog_signature(*decode_verification_key(CatalogSigner().public_key_hex()),
                                        "1.2.0",
                                        signed_providers_json(original.manifest->providers),
                                        original.manifest->signature)
                   .has_value());
}

TEST(SignedCatalogTest, StatedStrictFlagIsKeptOrLeftOutAsWritten) {
  Json without_flag = signed_openai_entry("A");
  without_flag.erase("supportsStrictJsonSchema");
  CatalogSigner signer;
  auto manifest = read_signed_catalog_manifest(
      foundation::write_compact_json(signer.document("1.0.1", Json::array({without_flag}))));
  ASSERT_TRUE(manifest.has_value());
  EXPECT_TRUE(manifest->providers[0].descriptor.supports_strict_json_schema);  // derived
  EXPECT_EQ(signed_providers_json(manifest->providers).find("supportsStrictJsonSchema"),
            std::string::npos);
}

TEST(SignedCatalogTest, MalformedDocumentsAreRefused) {
  CatalogSigner signer;
  const Json good = signer.document("1.0.1", Json::array({signed_openai_entry("A")}));
  using Mutation = std::function<void(Json&)>;
  const std::pair<std::string, Mutation> cases[] = {
      {"no providers", [](Json& d) { d["providers"] = Json::array(); }},
      {"101 providers",
       [](Json& d) {
         Json many = Json::array();
         for (int i = 0; i < 101; ++i) many.push_back(d["providers"][0]);
         d["providers"] = many;
       }},
      {"blank version", [](Json& d) { d["catalogVersion"] = "   "; }},
      {"81-byte version", [](Json& d) { d["catalogVersion"] = std::string(81, '1'); }},
      {"algorithm case", [](Json& d) { d["signature"]["algorithm"] = "Ed25519"; }},
      {"key id case", [](Json& d) { d["signature"]["keyId"] = "VASK-catalog-v1"; }},
      {"unknown top key", [](Json& d) { d["extra"] = 1; }},
      {"unknown signature key", [](Json& d) { d["signature"]["extra"] = 1; }},
      {"unknown entry key", [](Json& d) { d["providers"][0]["extra"] = 1; }},
      {"null strict flag",
       [](Json& d) { d["providers"][0]["supportsStrictJsonSchema"] = nullptr; }},
      {"text strict flag", [](Json& d) { d["providers"][0]["supportsStrictJsonSchema"] = "yes"; }},
  };
  for (const auto& [name, mutate] : cases) {
    Json document = good;
    mutate(document);
    auto manifest = read_signed_catalog_manifest(foundation::write_compact_json(document));
    ASSERT_FALSE(manifest.has_value()) << name;
    EXPECT_EQ(manifest.error(), kManifestInvalid) << name;
  }
  EXPECT_FALSE(
      read_signed_catalog_manifest(foundation::write_compact_json(good) + " x").has_value());
}

TEST(SignedCatalogTest, SignatureTextAndKeyMustBeHex) {
  CatalogSigner signer;
  const std::string key = *decode_verification_key(signer.public_key_hex());
  const std::string message_providers = "[]";
  const std::string valid = signer.sign_hex(signed_catalog_message("1.0.1", message_providers));
  std::string upper = valid;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(verify_catalog_signature(key, "1.0.1", message_providers, upper).has_value());
  for (const std::string& bad : {valid.substr(1), "zz" + valid.substr(2), valid.substr(2)}) {
    EXPECT_EQ(verify_catalog_signature(key, "1.0.1", message_providers, bad).error(),
              kSignatureInvalid);
  }
  for (const std::string& bad_key : {std::string(), std::string(62, 'a'), std::string(64, 'g')}) {
    EXPECT_EQ(decode_verification_key(bad_key).error(), kVerificationKeyInvalid) << bad_key;
  }
}

}  // namespace
}  // namespace vask::catalog_sync
