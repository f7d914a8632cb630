#include "catalog_sync/catalog_sync.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "catalog_sync/signed_catalog.hpp"
#include "data/store/providers/provider_store.hpp"
#include "desktop/app_handle.hpp"
#include "foundation/clock.hpp"
#include "foundation/thread_name.hpp"
#include "http/http_client.hpp"
#include "network/airgap.hpp"

#ifndef VASK_CATALOG_ENDPOINT
#define VASK_CATALOG_ENDPOINT ""
#endif
#ifndef VASK_CATALOG_VERIFICATION_KEY
#define VASK_CATALOG_VERIFICATION_KEY ""
#endif

namespace vask::catalog_sync {

std::atomic<std::uint16_t> LAST_HTTP_STATUS{0};

namespace {

using foundation::Json;

constexpr std::string_view kSyncComponent = "provider_catalog.sync";

std::mutex last_sync_mutex;
std::optional<Json> last_sync;  // the start-up observation; guarded by last_sync_mutex

// Keeps the catalog body within its bound while it arrives.
class CatalogBodyHandler final : public http::ResponseHandler {
 public:
  bool on_head(const http::ResponseHead& head) override {
    head_ = head;
    too_large_ = head.content_length && *head.content_length > kMaxCatalogBodyBytes;
    return !too_large_;
  }
  bool on_body(std::string_view bytes) override {
    if (body_.size() + bytes.size() > kMaxCatalogBodyBytes) {
      too_large_ = true;
      return false;
    }
    body_.append(bytes);
    return true;
  }

  const http::ResponseHead& head() const { return head_; }
  const std::string& body() const { return body_; }
  bool too_large() const { return too_large_; }

 private:
  http::ResponseHead head_;
  std::string body_;
  bool too_large_ = false;
};

std::optional<std::string> usable_etag(std::optional<std::string_view> header) {
  if (!header) return std::nullopt;
  for (unsigned char c : *header) {
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  }
  return std::string(*header);
}

}  // namespace

CatalogSyncSettings built_in_catalog_sync_settings() {
  return {VASK_CATALOG_ENDPOINT, VASK_CATALOG_VERIFICATION_KEY};
}

std::expected<std::string, std::string_view> verify_and_cache_catalog(
    const data::store::DataStore& store, std::string_view key_bytes, std::string_view body,
    const std::optional<std::string>& etag) {
  auto manifest = read_signed_catalog_manifest(body);
  if (!manifest) return std::unexpected(manifest.error());
  const std::string providers_json = signed_providers_json(manifest->providers);
  if (auto verified = verify_catalog_signature(key_bytes, manifest->catalog_version, providers_json,
                                               manifest->signature);
      !verified) {
    return std::unexpected(verified.error());
  }
  auto cached = data::store::provider_store::cache_remote_catalog(
      store, manifest->catalog_version, etag, providers_json, manifest->signature);
  if (!cached) {
    if (cached.error().code == data::store::provider_store::kCatalogVersionOlder) {
      return std::unexpected("catalog_version_rollback");
    }
    return std::unexpected("catalog_cache_write_failed");
  }
  return std::move(manifest->catalog_version);
}

CatalogSyncResult sync_catalog_if_due(const CatalogSyncSettings& settings,
                                      const data::store::DataStore& store,
                                      const CatalogAnnouncer& announce,
                                      const foundation::CancellationToken& cancellation) {
  auto permit = network::airgap::EgressPermit::try_acquire();
  if (!permit) return std::unexpected(network::airgap::kAirGapRefusalCode);
  auto state = data::store::provider_store::remote_catalog_sync_state(store);
  if (!state) return std::unexpected("catalog_cache_read_failed");
  auto key = decode_verification_key(settings.verification_key_hex);
  if (!key) return std::unexpected(key.error());

  http::ClientSettings client_settings;
  client_settings.connect_timeout = std::chrono::seconds(5);
  client_settings.total_timeout = std::chrono::seconds(12);
  auto client = http::Client::create(client_settings);
  if (!client) return std::unexpected("catalog_client_unavailable");
  http::Request request;
  request.url = settings.endpoint + std::string(kCatalogPath);
  if (*state && (*state)->etag) request.headers.push_back({"If-None-Match", *(*state)->etag});

  CatalogBodyHandler handler;
  auto sent =
      client->perform(request, handler, [&cancellation] { return cancellation.is_cancelled(); });
  if (handler.head().status != 0) LAST_HTTP_STATUS = handler.head().status;
  if (handler.too_large()) return std::unexpected("catalog_response_too_large");
  if (!sent) {
    switch (sent.error()) {
      case http::TransferFailure::no_response:
      case http::TransferFailure::timed_out:
        return std::unexpected("catalog_request_failed");
      case http::TransferFailure::stopped:
        return std::unexpected("catalog_sync_cancelled");
      case http::TransferFailure::body_unreadable:
      case http::TransferFailure::refused_by_handler:
        return std::unexpected("catalog_response_read_failed");
    }
  }
  const std::uint16_t status = handler.head().status;
  if (status == 304) return CatalogSyncOutcome{false, {}};
  if (status < 200 || status > 299) return std::unexpected("catalog_http_status_failed");

  auto version = verify_and_cache_catalog(store, *key, handler.body(),
                                          usable_etag(handler.head().header("etag")));
  if (!version) return std::unexpected(version.error());
  permit->release();
  if (announce) announce(Json{{"catalogVersion", *version}});
  return CatalogSyncOutcome{true, std::move(*version)};
}

Json diagnostic_snapshot(const CatalogSyncSettings& settings, const data::store::DataStore& store) {
  Json snapshot = Json::object();
  auto latest = data::store::provider_store::latest_remote_catalog(store);
  if (!latest) {
    snapshot["error"] = Json{{"code", latest.error().code}};
  } else if (!*latest) {
    snapshot["cachePresent"] = false;
    snapshot["signatureVerified"] = false;
    snapshot["verificationKeyConfigured"] =
        decode_verification_key(settings.verification_key_hex).has_value();
    snapshot["syncObservation"] = "no_successful_fetch";
  } else {
    const auto& cache = **latest;
    Json error_code = nullptr;
    auto key = decode_verification_key(settings.verification_key_hex);
    if (!key) {
      error_code = std::string(key.error());
    } else if (auto verified = verify_catalog_signature(*key, cache.catalog_version,
                                                        cache.catalog_json, cache.signature);
               !verified) {
      error_code = std::string(verified.error());
    }
    snapshot["catalogVersion"] = cache.catalog_version;
    snapshot["fetchedAtMs"] = cache.fetched_at_ms;
    snapshot["signatureVerified"] = error_code.is_null();
    snapshot["errorCode"] = std::move(error_code);
    snapshot["syncObservation"] = "last_successful_fetch";
    snapshot["endpoint"] = settings.endpoint + std::string(kCatalogPath);
  }
  std::lock_guard lock(last_sync_mutex);
  snapshot["lastProcessSync"] = last_sync ? *last_sync : Json(nullptr);
  return snapshot;
}

void run_startup_catalog_sync(const CatalogSyncSettings& settings,
                              const data::store::DataStore& store,
                              const std::shared_ptr<launch::ActivityLogger>& logger,
                              const CatalogAnnouncer& announce,
                              const foundation::CancellationToken& cancellation) {
  CatalogSyncResult result = sync_catalog_if_due(settings, store, announce, cancellation);
  std::string event;
  launch::ActivityLogLevel level = launch::ActivityLogLevel::debug;
  Json details = Json::object();
  if (!result) {
    event = "provider_catalog.sync_failed";
    level = launch::ActivityLogLevel::warn;
    details["code"] = std::string(result.error());
  } else if (result->updated) {
    event = "provider_catalog.updated";
    level = launch::ActivityLogLevel::info;
    details["catalogVersion"] = result->catalog_version;
  } else {
    event = "provider_catalog.current";
  }
  Json observation = Json::object();
  observation["event"] = event;
  observation["details"] = details;
  const std::uint16_t status = LAST_HTTP_STATUS.load();
  observation["httpStatus"] = status == 0 ? Json(nullptr) : Json(status);
  observation["observedAtMs"] = foundation::unix_time_ms_i64();
  {
    std::lock_guard lock(last_sync_mutex);
    last_sync = std::move(observation);
  }
  if (logger) {
    launch::ActivityLogger::record_best_effort(logger, level, kSyncComponent, event, details);
  }
}

CatalogSyncThread::~CatalogSyncThread() { stop(); }

void CatalogSyncThread::stop() {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;
  thread_.request_stop();
  // Only reached on the thread itself when whoever owned the application let it go without
  // stopping the sync first; the thread is then ending and cannot wait for itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

std::expected<std::shared_ptr<CatalogSyncThread>, std::string> spawn_catalog_sync(
    CatalogSyncSettings settings, const desktop::AppHandle& app, data::store::DataStore store,
    std::shared_ptr<launch::ActivityLogger> logger) {
  try {
    return std::make_shared<CatalogSyncThread>(std::jthread(
        [settings = std::move(settings), app = app.weak(), store = std::move(store),
         logger = std::move(logger)](std::stop_token stop) {
          foundation::set_current_thread_name(kSyncThreadName);
          run_startup_catalog_sync(
              settings, store, logger,
              [&app](const Json& payload) {
                if (auto running = app.lock()) running->emit_all(kCatalogUpdatedEvent, payload);
              },
              foundation::CancellationToken::linked_to(stop));
        }));
  } catch (const std::system_error& error) {
    return std::unexpected(std::string("provider catalog sync could not start: ") + error.what());
  }
}

}  // namespace vask::catalog_sync
