// The catalog store: cached signed provider catalogs, the user's custom providers, and the
// effective provider catalog that merges them with the built-in table.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"

namespace vask::data::store::provider_store {

// Refusal of a signed catalog older than the newest one cached.
inline constexpr std::string_view kCatalogVersionOlder = "catalog_version_older";
// Remote entries replace built-in ones only from this catalog version on.
inline constexpr std::array<std::uint32_t, 3> kMinimumRemoteCatalogVersion = {1, 0, 1};
// Limits assumed for a custom provider's models, which the user names by id only.
inline constexpr std::uint32_t kCustomModelContextWindow = 131072;
inline constexpr std::uint32_t kCustomModelMaxOutputTokens = 8192;

// One cached signed catalog: one row of remote_model_catalog.
struct RemoteCatalogCache {
  std::string catalog_version;
  std::int64_t fetched_at_ms = 0;
  std::optional<std::string> etag;
  std::string catalog_json;  // the providers JSON exactly as verified
  std::string signature;     // hexadecimal signature text

  friend bool operator==(const RemoteCatalogCache&, const RemoteCatalogCache&) = default;
};

struct RemoteCatalogSyncState {
  std::optional<std::string> etag;
  std::int64_t fetched_at_ms = 0;
};

// Three "."-separated unsigned 32-bit decimal numbers, the first below 2000; nothing otherwise.
std::optional<std::array<std::uint32_t, 3>> catalog_version_parts(std::string_view version);

// The newest cached catalog: the highest version (versions that do not read rank below all that
// do; ties go to the later fetch). Nothing when none is cached. Errors: data_storage_failed.
std::expected<std::optional<RemoteCatalogCache>, NativeDataError> latest_remote_catalog(
    const DataStore& store);

// The ETag and fetch time of latest_remote_catalog's row. Errors: as it.
std::expected<std::optional<RemoteCatalogSyncState>, NativeDataError> remote_catalog_sync_state(
    const DataStore& store);

// Stores a verified catalog stamped with the current time, replacing the row of the same version.
// Under the write lock, refuses with kCatalogVersionOlder a version that ranks below the newest
// cached one, so a replayed old catalog cannot move where provider keys are sent.
// Errors: data_lock_failed ("catalog cache lock unavailable"), kCatalogVersionOlder,
// data_storage_failed.
std::expected<void, NativeDataError> cache_remote_catalog(const DataStore& store,
                                                          std::string_view catalog_version,
                                                          const std::optional<std::string>& etag,
                                                          std::string_view catalog_json,
                                                          std::string_view signature);

// The user's custom providers in order of creation, then id. Errors: data_storage_failed,
// data_corrupt for a stored model list that does not read.
std::expected<std::vector<provider_catalog::CloudProviderDescriptor>, NativeDataError>
list_custom_cloud_providers(const DataStore& store);

// The built-in providers in table order, each replaced by a checked entry of the newest cached
// catalog (version at least 1.0.1) with the built-in models it lacks appended, then the custom
// providers. A cached catalog that does not read is ignored.
std::expected<std::vector<provider_catalog::CloudProviderDescriptor>, NativeDataError>
effective_cloud_provider_catalog(const DataStore& store);

// The first provider of effective_cloud_provider_catalog whose id is `provider_id` exactly.
// Errors: cloud_model_provider_invalid ("unknown cloud service"); those of the catalog.
std::expected<provider_catalog::CloudProviderDescriptor, NativeDataError> resolve_cloud_provider(
    const DataStore& store, std::string_view provider_id);

// Checks a custom OpenAI-style endpoint and returns its descriptor: the base URL must be a valid
// URL ("enter a valid HTTPS URL") using HTTPS, or HTTP only to a loopback host ("use HTTPS, or
// HTTP only for a loopback endpoint"), without user, query or fragment; the display name 1 to 80
// characters after trimming; 1 to 50 model ids, none blank. Its origin is the URL's scheme, host
// and port, its endpoint the URL's path followed by "/chat/completions", and its id "custom_"
// with 24 hexadecimal digits of the SHA-256 of that normalised definition. Field errors are
// data_invalid_field for entity kind "custom_provider".
std::expected<provider_catalog::CloudProviderDescriptor, NativeDataError>
custom_provider_descriptor(std::string_view display_name, std::string_view base_url,
                           const std::vector<std::string>& model_ids);

// Validates like custom_provider_descriptor and inserts or updates the provider's row under the
// write lock (the creation time is kept). Errors: field errors, data_lock_failed,
// data_storage_failed.
std::expected<provider_catalog::CloudProviderDescriptor, NativeDataError>
upsert_custom_cloud_provider(const DataStore& store, std::string_view display_name,
                             std::string_view base_url, const std::vector<std::string>& model_ids);

}  // namespace vask::data::store::provider_store
