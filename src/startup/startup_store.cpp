#include "startup/startup_store.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/private_files.hpp"

namespace vask::startup {
namespace {

// The state is a few hundred bytes; anything far larger is not ours.
constexpr std::uint64_t kMaxStateBytes = 64 * 1024;
constexpr std::size_t kMaxStateDepth = 8;

constexpr std::string_view kCloudStatePrefix = "cloud provider state failed: ";
constexpr std::string_view kUnknownProviderText =
    "provider identifier is not in the Zelk 2 catalog";
constexpr std::string_view kUnknownModelText =
    "model identifier is not available for this provider";

std::unexpected<StartupError> lock_poisoned() {
  return startup_failure(StartupErrorCode::lock_poisoned, "startup store lock was poisoned");
}

std::unexpected<StartupError> license_required() {
  return startup_failure(StartupErrorCode::license_required,
                         "accept the current license before setup");
}

std::unexpected<StartupError> invalid_state(std::string_view why) {
  return startup_failure(StartupErrorCode::state_invalid,
                         std::string(kStartupStateFileName) + " is not a valid setup state: " +
                             std::string(why));
}

// Reads the state file; a missing file is the default state.
StartupResult<StartupState> read_state(const std::filesystem::path& file) {
  foundation::Result<std::string> text = foundation::read_file_bounded(file, kMaxStateBytes);
  if (!text) {
    if (text.error().code == foundation::kFileNotFound) return StartupState{};
    if (text.error().code == foundation::kFileTooLarge) {
      return invalid_state("the file is larger than " + std::to_string(kMaxStateBytes) + " bytes");
    }
    return startup_failure(StartupErrorCode::state_unreadable,
                           std::string(kStartupStateFileName) + " could not be read");
  }
  foundation::JsonReadLimits limits;
  limits.max_depth = kMaxStateDepth;
  foundation::Result<foundation::Json> json = foundation::read_json(*text, limits);
  if (!json) return invalid_state(json.error().message);
  if (!json->is_object()) return invalid_state("the top level is not an object");
  foundation::Result<StartupState> state = foundation::read_json_value<StartupState>(*json);
  if (!state) return invalid_state(state.error().message);
  if (state->setup.cloud_provider_id.has_value() != state->setup.cloud_model_id.has_value()) {
    return invalid_state("cloudProviderId and cloudModelId must be given together");
  }
  return std::move(*state);
}

StartupStatus write_state(const std::filesystem::path& file, const StartupState& state) {
  const std::string text = foundation::write_compact_json(foundation::write_json_value(state));
  if (!foundation::write_file_atomically(file, text)) {
    return startup_failure(StartupErrorCode::state_write_failed,
                           std::string(kStartupStateFileName) + " could not be written");
  }
  return {};
}

bool license_accepted(const StartupState& state) {
  return state.accepted_license_version == kCurrentLicenseVersion;
}

bool offers_model(const std::vector<std::string>& model_ids, std::string_view model_id) {
  return std::find(model_ids.begin(), model_ids.end(), model_id) != model_ids.end();
}

void record_connection(StartupState& state, std::string_view provider_id,
                       std::string_view model_id) {
  state.setup.cloud_provider_id = std::string(provider_id);
  state.setup.cloud_model_id = std::string(model_id);
  state.setup.cloud_connection_verified = true;
}

// Runs `body(state_file_path)` holding the lock. An exception escaping `body` breaks the lock,
// so it is reported as the broken lock it leaves behind.
template <class T, class Body>
StartupResult<T> with_state_file(foundation::GuardedMutex<std::filesystem::path>& lock,
                                 Body&& body) {
  try {
    auto guard = lock.lock();
    if (!guard) return lock_poisoned();
    return std::forward<Body>(body)(static_cast<const std::filesystem::path&>(**guard));
  } catch (...) {
    return lock_poisoned();
  }
}

// Reads the state under the lock, requires the accepted agreement, lets `change` edit it and
// writes it back. `change` returns an error to leave the file as it is.
template <class Change>
StartupStatus update_state(foundation::GuardedMutex<std::filesystem::path>& lock,
                           Change&& change) {
  return with_state_file<void>(lock, [&](const std::filesystem::path& file) -> StartupStatus {
    StartupResult<StartupState> state = read_state(file);
    if (!state) return std::unexpected(std::move(state.error()));
    if (!license_accepted(*state)) return license_required();
    if (StartupStatus changed = change(*state); !changed) return changed;
    return write_state(file, *state);
  });
}

}  // namespace

StartupStore::StartupStore(std::filesystem::path data_root,
                           std::shared_ptr<const credentials::ProviderDirectory> providers)
    : shared_(std::make_shared<Shared>(std::move(data_root) / kStartupStateFileName,
                                       std::move(providers))) {}

StartupResult<RuntimeSetupState> StartupStore::runtime_setup_state() const {
  return with_state_file<RuntimeSetupState>(
      shared_->state_file,
      [](const std::filesystem::path& file) -> StartupResult<RuntimeSetupState> {
        StartupResult<StartupState> state = read_state(file);
        if (!state) return std::unexpected(std::move(state.error()));
        return std::move(state->setup);
      });
}

StartupResult<StartupState> StartupStore::state() const {
  return with_state_file<StartupState>(shared_->state_file, read_state);
}

StartupStatus StartupStore::accept_license(std::int64_t now_ms) const {
  return with_state_file<void>(shared_->state_file,
                               [&](const std::filesystem::path& file) -> StartupStatus {
                                 StartupResult<StartupState> state = read_state(file);
                                 if (!state) return std::unexpected(std::move(state.error()));
                                 state->accepted_license_version =
                                     std::string(kCurrentLicenseVersion);
                                 state->license_accepted_at_ms = now_ms;
                                 state->setup.completed = state->setup.assistant_model_ready;
                                 return write_state(file, *state);
                               });
}

StartupStatus StartupStore::record_model_readiness(bool assistant_model_ready,
                                                   bool routing_model_ready,
                                                   bool cloud_model_ready) const {
  return with_state_file<void>(
      shared_->state_file, [&](const std::filesystem::path& file) -> StartupStatus {
        StartupResult<StartupState> state = read_state(file);
        if (!state) return std::unexpected(std::move(state.error()));
        const StartupState before = *state;
        state->setup.assistant_model_ready = assistant_model_ready;
        state->setup.routing_model_ready = routing_model_ready;
        state->setup.completed =
            license_accepted(*state) && (assistant_model_ready || cloud_model_ready);
        if (*state == before) return {};
        return write_state(file, *state);
      });
}

StartupStatus StartupStore::require_license() const {
  return with_state_file<void>(shared_->state_file,
                               [](const std::filesystem::path& file) -> StartupStatus {
                                 StartupResult<StartupState> state = read_state(file);
                                 if (!state) return std::unexpected(std::move(state.error()));
                                 if (!license_accepted(*state)) return license_required();
                                 return {};
                               });
}

StartupStatus StartupStore::set_cloud_connection(std::string_view provider_id,
                                                 std::string_view model_id) const {
  const credentials::ProviderDirectory& providers = *shared_->providers;
  return update_state(shared_->state_file, [&](StartupState& state) -> StartupStatus {
    std::optional<credentials::BuiltInProviderEntry> entry =
        providers.built_in_provider(provider_id);
    if (!entry) {
      return startup_failure(StartupErrorCode::provider_unknown,
                             std::string(kCloudStatePrefix) + std::string(kUnknownProviderText));
    }
    if (!offers_model(entry->model_ids, model_id)) {
      return startup_failure(StartupErrorCode::model_unavailable,
                             std::string(kCloudStatePrefix) + std::string(kUnknownModelText));
    }
    record_connection(state, provider_id, model_id);
    return {};
  });
}

StartupStatus StartupStore::clear_cloud_connection() const {
  return update_state(shared_->state_file, [](StartupState& state) -> StartupStatus {
    state.setup.cloud_provider_id.reset();
    state.setup.cloud_model_id.reset();
    state.setup.cloud_connection_verified = false;
    return {};
  });
}

StartupStatus StartupStore::set_connected_cloud_model_choice(
    const provider_catalog::CloudProviderDescriptor& provider, std::string_view model_id) const {
  return update_state(shared_->state_file, [&](StartupState& state) -> StartupStatus {
    if (!provider.model(model_id)) {
      return startup_failure(StartupErrorCode::model_unavailable, std::string(kUnknownModelText));
    }
    record_connection(state, provider.provider_id, model_id);
    return {};
  });
}

}  // namespace vask::startup
