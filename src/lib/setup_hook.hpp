// The setup hook: what happens once, when the application starts and before any window opens.
// It claims the single instance, builds the headless application core, registers the long-lived
// managed state, the commands and the permission sets, starts the native bootstrap thread and
// records "application.started". The result owns all of it and shuts it down in order.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "credentials/provider_directory.hpp"
#include "desktop/application.hpp"
#include "desktop/native_dialogs.hpp"
#include "execution/web/provider/coordinator/provider_adapters.hpp"
#include "foundation/error.hpp"
#include "launch/activity_logger.hpp"
#include "lib/internal/native_runtime_status.hpp"
#include "lib/native_bootstrap.hpp"
#include "model_supply/model_supply.hpp"
#include "platform/paths.hpp"
#include "single_instance/single_instance.hpp"

namespace vask::lib {

struct SetupSettings {
  platform::AppPaths paths;
  std::shared_ptr<launch::ActivityLogger> activity_logger;  // may be null
  // The built-in cloud providers the setup-journey store and the key vault accept. Null means the
  // program's own table (provider_catalog::BuiltInProviderDirectory).
  std::shared_ptr<const credentials::ProviderDirectory> providers;
  desktop::ApplicationOptions application_options;
  // The folder of startup-state.json. Absent means paths.data_root.
  std::optional<std::filesystem::path> setup_state_root;
  // Where model supply keeps its files and which manifest it follows. Absent means the model root
  // of paths.data_root with the compiled-in manifest.
  std::optional<model_supply::ModelSupplySettings> model_supply;
  // The native open panels. Null means a run without windows (desktop::HeadlessDialogs).
  std::shared_ptr<desktop::NativeDialogs> dialogs;
  // Where the web searches reach their providers (test drivers only). Absent means the product's.
  std::optional<execution::web::provider::PublicSearchSettings> search_settings;
  // Windows open from the start (label and event sink), so that they see the bootstrap's events.
  std::vector<std::pair<std::string, desktop::EventSink>> windows;
  std::vector<BootstrapStage> stages = native_bootstrap_stages();
  // Called on the activation listener's thread when a later start hands its activation over.
  std::function<void()> on_activation;
};

class RunningApplication;
using SetupOutcome =
    std::variant<std::unique_ptr<RunningApplication>, single_instance::HandedOver>;

// The running application of this process, made by run_setup_hook.
class RunningApplication {
 public:
  RunningApplication(const RunningApplication&) = delete;
  RunningApplication& operator=(const RunningApplication&) = delete;
  // Shuts down (see shutdown()).
  ~RunningApplication();

  // Requires: shutdown() has not run.
  desktop::Application& application() { return *application_; }
  NativeRuntimeStatus runtime_status() const { return status_->current(); }

  // Blocks until the bootstrap thread has ended; the runtime status is then settled.
  void wait_for_bootstrap();

  // Shuts down in order: asks the bootstrap to stop, cancels the model downloads and waits for
  // them, stops the turn runtime's turns and local models, shuts the application down (pending
  // invocations answered, pools joined), waits for the bootstrap thread, stops the catalog sync
  // thread, releases the application with all its state, then releases the single-instance
  // claim. Idempotent. Requires: not called from a command body or pool thread.
  void shutdown();

 private:
  friend foundation::Result<SetupOutcome> run_setup_hook(SetupSettings settings);

  RunningApplication(std::unique_ptr<single_instance::InstanceClaim> claim,
                     std::unique_ptr<desktop::Application> application,
                     std::shared_ptr<NativeRuntimeStatusCell> status);

  std::unique_ptr<single_instance::InstanceClaim> claim_;
  std::unique_ptr<desktop::Application> application_;
  std::shared_ptr<NativeRuntimeStatusCell> status_;
  std::jthread bootstrap_;
};

// Runs the setup hook for the data of `settings.paths`:
// 1. makes the folders of the paths (platform::ensure_app_directories);
// 2. claims the single instance in paths.runtime_dir; when another instance holds it, hands it
//    the activation (retried while that instance starts up or shuts down) and returns HandedOver
//    with nothing else started. Activations handed to this instance are noted in the text log;
// 3. builds the application core and registers as managed state the NativeRuntimeStatusCell,
//    the setup-journey store (startup::StartupStore on setup_state_root), model supply
//    (model_supply::ModelSupply), the native dialogs (desktop::NativeDialogs), the visible
//    browser's manager and the activity logger (when given). Command bodies reach the
//    application handle through their Invocation, so the
//    handle is not managed state (the core would then own itself);
// 4. installs the commands and permission sets (install_application_commands), registers the
//    interface scheme (web_interface::register_interface_scheme) and adds `settings.windows`;
// 5. starts the bootstrap thread with `settings.stages`;
// 6. records "application.started" (component "launch") in the activity log.
// Errors: those of ensure_app_directories, claim_single_instance, built_in_model_supply_settings,
// install_application_commands, register_interface_scheme and WindowRegistry::add.
foundation::Result<SetupOutcome> run_setup_hook(SetupSettings settings);

}  // namespace vask::lib
