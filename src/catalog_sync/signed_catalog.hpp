// The signed provider catalog document: its reading rules and bounds, the canonical writing of its
// provider entries that the signature covers, and the Ed25519 check of that signature.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"

namespace vask::catalog_sync {

inline constexpr std::string_view kCatalogAlgorithm = "ed25519";
inline constexpr std::string_view kCatalogKeyId = "vask-catalog-v1";
inline constexpr std::string_view kSignedMessagePrefix = "vask-provider-catalog-v1";
inline constexpr std::size_t kMaxCatalogVersionBytes = 80;
inline constexpr std::size_t kMaxCatalogProviders = 100;

inline constexpr std::string_view kManifestInvalid = "catalog_manifest_invalid";
inline constexpr std::string_view kSignatureInvalid = "catalog_signature_invalid";
inline constexpr std::string_view kVerificationKeyInvalid = "catalog_verification_key_invalid";

struct SignedCatalogManifest {
  std::string catalog_version;
  std::vector<provider_catalog::StatedCloudProviderDescriptor> providers;
  std::string algorithm;
  std::string key_id;
  std::string signature;  // hexadecimal
};

// Reads and checks a catalog document: the closed record {catalogVersion, providers, signature:
// {algorithm, keyId, value}} (or its positional form), duplicate keys refused, a strict flag that
// is present but not a boolean refused, then the bounds (a non-blank version of at most 80 bytes,
// 1 to 100 providers) and the fixed algorithm and key id. Every failure is kManifestInvalid.
std::expected<SignedCatalogManifest, std::string_view> read_signed_catalog_manifest(
    std::string_view body);

// The providers JSON the signature covers: compact, each entry's keys in the fixed order, the
// strict flag only where the document stated it.
std::string signed_providers_json(
    const std::vector<provider_catalog::StatedCloudProviderDescriptor>& providers);

// The 32 key bytes of 64 hexadecimal characters (either case), or kVerificationKeyInvalid.
std::expected<std::string, std::string_view> decode_verification_key(std::string_view hex);

// Checks the Ed25519 signature (hexadecimal text) over "vask-provider-catalog-v1", NUL, the
// version, NUL, the providers JSON. Any failure is kSignatureInvalid.
std::expected<void, std::string_view> verify_catalog_signature(std::string_view key_bytes,
                                                               std::string_view catalog_version,
                                                               std::string_view providers_json,
                                                               std::string_view signature_hex);

// The message that verify_catalog_signature checks; publishers sign these bytes.
std::string signed_catalog_message(std::string_view catalog_version,
                                   std::string_view providers_json);

}  // namespace vask::catalog_sync
