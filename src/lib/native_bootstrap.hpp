// The native bootstrap: a thread of its own ("vask-native-bootstrap") that brings up the native
// runtime after the setup hook, as an ordered list of named stages, and settles the runtime status
// as ready when every stage succeeded or as failed at the first stage that did not.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app_handle.hpp"
#include "foundation/error.hpp"
#include "launch/activity_logger.hpp"
#include "lib/internal/native_runtime_status.hpp"
#include "platform/paths.hpp"

namespace vask::lib {

inline constexpr const char* kNativeBootstrapThreadName = "vask-native-bootstrap";
inline constexpr const char* kDatabaseStage = "database";
inline constexpr const char* kAirGapStage = "air_gap";
inline constexpr const char* kRecoveryStage = "recovery";
inline constexpr const char* kModelSetupStage = "model_setup";
inline constexpr const char* kTurnRuntimeStage = "turn_runtime";
inline constexpr const char* kCatalogSyncStage = "catalog_sync";

// What every stage may use.
struct BootstrapContext {
  desktop::AppHandle app;
  platform::AppPaths paths;
  std::shared_ptr<launch::ActivityLogger> activity_logger;  // may be null
  std::stop_token stop;  // requested when the application shuts down first
};

// One stage: a name for the status and the log, and the work. The work registers what it builds
// as managed state through `context.app`; an error ends the bootstrap as failed at this stage.
struct BootstrapStage {
  std::string name;
  std::function<foundation::Status(BootstrapContext& context)> run;
};

// The stages of the native runtime, in the order they run:
// - "database": opens the encrypted store of paths.data_root (its Keychain from
//   platform::open_keychain) with the activity logger and registers the data::store::DataStore as
//   managed state. Fails with the store's code and diagnostic, or the Keychain's error.
// - "air_gap": raises the process-wide air-gap flag (network::airgap::activate) when the stored
//   setting is on. A setting that cannot be read raises it too and fails with the store's error.
// - "recovery": returns reserved workflow steps to pending, quarantines running ones, ends the
//   routine leases no live owner holds, marks the chat turns a restart cut short as
//   recovery_required and records one "workflow.recovered" with the four counts.
// - "model_setup": hashes pinned model files present but not yet verified, then records in the
//   setup-journey state whether the assistant and router models are ready.
// - "turn_runtime": builds the turn runtime over the store (no model is loaded) and registers it
//   as managed state, both as the turn commands' turns::commands::TurnRuntime and as itself. Fails
//   with "turn_tools_unavailable" when the native tools cannot be built.
// - "catalog_sync": unless air-gap mode is on, starts the background provider catalog sync and
//   registers its catalog_sync::CatalogSyncThread as managed state ("provider catalog sync could
//   not start: …" when its thread cannot start).
std::vector<BootstrapStage> native_bootstrap_stages();

// Runs `stages` in order on the calling thread and settles `status`: failed at the first stage
// that returns an error (with its code and message) or throws (kNativeRuntimeInitializationFailed),
// or at the next stage once `context.stop` is requested; ready when all have run. Later stages do
// not run after a failure.
void run_bootstrap_stages(std::span<const BootstrapStage> stages, BootstrapContext& context,
                          NativeRuntimeStatusCell& status);

// Runs run_bootstrap_stages on a new thread named kNativeBootstrapThreadName (cut to 15 bytes).
// The thread's stop token becomes context.stop. Destroying the thread requests stop and joins.
std::jthread start_native_bootstrap(std::vector<BootstrapStage> stages, BootstrapContext context,
                                    std::shared_ptr<NativeRuntimeStatusCell> status);

}  // namespace vask::lib
