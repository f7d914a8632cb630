// The setup-journey store: the handle through which commands and turns read and change
// `startup-state.json` in the data root. Every read and write happens under the store's one lock,
// and every write replaces the file atomically, so a reader sees the old state or the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "credentials/provider_directory.hpp"
#include "foundation/guarded_mutex.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"
#include "startup/setup_state.hpp"
#include "startup/startup_error.hpp"

namespace vask::startup {

// Cheap to copy; copies share one lock and one state file. A missing state file reads as the
// default StartupState. A state file that cannot be read or is malformed gives state_unreadable
// or state_invalid and is left as it is; nothing overwrites it until it is repaired. Once the
// lock is broken (an exception escaped while it was held) every call of every copy fails with
// lock_poisoned, "startup store lock was poisoned".
class StartupStore {
 public:
  // Keeps its state in `data_root` / kStartupStateFileName; creates nothing. Writes require the
  // folder to exist. Requires: `providers` is not null.
  StartupStore(std::filesystem::path data_root,
               std::shared_ptr<const credentials::ProviderDirectory> providers);

  // The run-time setup snapshot. Reads, never writes.
  StartupResult<RuntimeSetupState> runtime_setup_state() const;

  // The whole persisted state. Reads, never writes.
  StartupResult<StartupState> state() const;

  // Records kCurrentLicenseVersion as accepted at `now_ms`; setup is then completed when the
  // assistant model is ready (a cloud connection counts from the next record_model_readiness).
  // Errors: lock_poisoned; the read error; state_write_failed.
  StartupStatus accept_license(std::int64_t now_ms) const;

  // Records which models are in place and verified. Setup is completed when the current agreement
  // is accepted and either the assistant model is ready or `cloud_model_ready` (a verified cloud
  // connection that may be used now) holds. The file is written only when something changes.
  // Errors: lock_poisoned; the read error; state_write_failed.
  StartupStatus record_model_readiness(bool assistant_model_ready, bool routing_model_ready,
                                       bool cloud_model_ready) const;

  // Succeeds when the state records kCurrentLicenseVersion as the accepted agreement; otherwise
  // license_required, "accept the current license before setup", or the read error. Changes
  // nothing.
  StartupStatus require_license() const;

  // Records a built-in provider and one of its built-in models as the setup journey's verified
  // cloud connection. Errors, in this order: lock_poisoned; the read error; license_required;
  // provider_unknown, "cloud provider state failed: provider identifier is not in the Zelk 2
  // catalog"; model_unavailable, "cloud provider state failed: model identifier is not available
  // for this provider"; state_write_failed. On any error the file is unchanged.
  StartupStatus set_cloud_connection(std::string_view provider_id, std::string_view model_id) const;

  // Removes the recorded cloud connection (also when there is none) and writes the file.
  // Errors: lock_poisoned; the read error; license_required; state_write_failed.
  StartupStatus clear_cloud_connection() const;

  // Records `provider`'s id and `model_id` as the verified cloud connection. Only the
  // descriptor's own model list is consulted. Errors as set_cloud_connection, except that an
  // unknown model is model_unavailable with the unprefixed text "model identifier is not
  // available for this provider", and the provider id is not checked.
  StartupStatus set_connected_cloud_model_choice(
      const provider_catalog::CloudProviderDescriptor& provider, std::string_view model_id) const;

 private:
  struct Shared {
    Shared(std::filesystem::path file,
           std::shared_ptr<const credentials::ProviderDirectory> directory)
        : providers(std::move(directory)), state_file(std::move(file)) {}

    std::shared_ptr<const credentials::ProviderDirectory> providers;
    foundation::GuardedMutex<std::filesystem::path> state_file;  // the path is reached only locked
  };

  std::shared_ptr<Shared> shared_;
};

}  // namespace vask::startup
