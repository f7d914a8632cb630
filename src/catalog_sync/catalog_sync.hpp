// Keeps the cloud provider catalog current between releases: a conditional GET of the signed
// catalog document, its checks and signature verification, caching in the catalog store (never
// replacing a newer cached catalog), the start-up pass with its activity event, and the snapshot
// the diagnostics report.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "data/store/data_store.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/json.hpp"
#include "launch/activity_logger.hpp"

namespace vask::desktop {
class AppHandle;
}

namespace vask::catalog_sync {

inline constexpr std::string_view kCatalogPath = "/catalog/v1/provider_catalog.json";
inline constexpr std::string_view kCatalogUpdatedEvent = "catalog:updated";
inline constexpr std::string_view kSyncThreadName = "vask-provider-catalog-sync";
inline constexpr std::uint64_t kMaxCatalogBodyBytes = 2'097'152;

// Where the catalog comes from and the key that must have signed it.
struct CatalogSyncSettings {
  std::string endpoint;              // scheme and host of the catalog endpoint
  std::string verification_key_hex;  // 64 hexadecimal characters; empty: every sync fails closed
};

// The settings this program was built with.
CatalogSyncSettings built_in_catalog_sync_settings();

struct CatalogSyncOutcome {
  bool updated = false;         // false: the server answered "not modified"
  std::string catalog_version;  // set when updated
};

// One error code of the sync, a constant string such as "catalog_request_failed".
using CatalogSyncResult = std::expected<CatalogSyncOutcome, std::string_view>;

// Called with {"catalogVersion": version} after a new catalog is cached.
using CatalogAnnouncer = std::function<void(const foundation::Json& payload)>;

// The status of the latest catalog response of this process, 0 before the first one.
extern std::atomic<std::uint16_t> LAST_HTTP_STATUS;

// One sync pass: air-gap gate, cached ETag, key check (an empty or malformed key fails with
// "catalog_verification_key_invalid" before any request), conditional GET without proxy or
// redirects (5 s to connect, 12 s in all), bounded read (aborted past 2 MiB), verification and
// caching. A catalog older than the newest cached one fails with "catalog_version_rollback" and
// changes nothing. A pass cancelled before its request resolves, connects and sends nothing, and
// one cancelled later ends its exchange; either fails with "catalog_sync_cancelled" and caches
// nothing. Blocking; holds an air-gap egress permit while it runs.
CatalogSyncResult sync_catalog_if_due(const CatalogSyncSettings& settings,
                                      const data::store::DataStore& store,
                                      const CatalogAnnouncer& announce,
                                      const foundation::CancellationToken& cancellation = {});

// Reads, checks, verifies and caches one document. Returns its catalog version or an error code:
// "catalog_manifest_invalid", "catalog_signature_invalid", "catalog_version_rollback",
// "catalog_cache_write_failed".
std::expected<std::string, std::string_view> verify_and_cache_catalog(
    const data::store::DataStore& store, std::string_view key_bytes, std::string_view body,
    const std::optional<std::string>& etag);

// The cached catalog, whether its signature still verifies, and the start-up observation.
foundation::Json diagnostic_snapshot(const CatalogSyncSettings& settings,
                                     const data::store::DataStore& store);

// Runs the start-up pass once: the pass, its activity event under "provider_catalog.sync" and
// the observation that diagnostic_snapshot reports. `cancellation` ends the pass early.
void run_startup_catalog_sync(const CatalogSyncSettings& settings,
                              const data::store::DataStore& store,
                              const std::shared_ptr<launch::ActivityLogger>& logger,
                              const CatalogAnnouncer& announce,
                              const foundation::CancellationToken& cancellation = {});

// The start-up pass on its own thread, "vask-provider-catalog-sync". The thread holds its own
// store handle but not the application, so that the application is never destroyed on it.
class CatalogSyncThread {
 public:
  explicit CatalogSyncThread(std::jthread thread) : thread_(std::move(thread)) {}
  CatalogSyncThread(const CatalogSyncThread&) = delete;
  CatalogSyncThread& operator=(const CatalogSyncThread&) = delete;
  // Stops (see stop()).
  ~CatalogSyncThread();

  // Cancels the pass under way and waits for the thread to end, so that nothing it holds
  // outlives the application. Idempotent.
  void stop();

 private:
  std::mutex mutex_;
  std::jthread thread_;
};

// Starts run_startup_catalog_sync with `settings` on a CatalogSyncThread, announcing to every
// window of `app` while it lives. Error: "provider catalog sync could not start: " and the
// system's text.
std::expected<std::shared_ptr<CatalogSyncThread>, std::string> spawn_catalog_sync(
    CatalogSyncSettings settings, const desktop::AppHandle& app, data::store::DataStore store,
    std::shared_ptr<launch::ActivityLogger> logger);

}  // namespace vask::catalog_sync
