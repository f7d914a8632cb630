#include "lib/native_bootstrap.hpp"

#include <utility>

#include <spdlog/spdlog.h>

#include "catalog_sync/catalog_sync.hpp"
#include "credentials/credential_backend.hpp"
#include "data/store/conversation/conversation_activity.hpp"
#include "data/store/data_store.hpp"
#include "data/store/profile/security_store.hpp"
#include "data/workflow_store/recovery_stage.hpp"
#include "execution/web/provider/coordinator/provider_adapters.hpp"
#include "foundation/thread_name.hpp"
#include "lib/internal/store_opening.hpp"
#include "model_supply/model_supply.hpp"
#include "model_supply/setup_readiness.hpp"
#include "model_download/model_manifest.hpp"
#include "network/airgap.hpp"
#include "startup/startup_store.hpp"
#include "turns/commands/store_turn_activity.hpp"
#include "turns/pipeline/turn_pipeline.hpp"
#include "turns/runtime/folder_picker.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "visible_browser/visible_browser_manager.hpp"

namespace vask::lib {
namespace {

// Opens the encrypted store of the data root with the application's activity logger and registers
// it as managed state, before any other stage can hold a store handle.
foundation::Status open_database(BootstrapContext& context) {
  auto store = open_application_store(context.paths, context.activity_logger);
  if (!store) return std::unexpected(store.error());
  std::shared_ptr<turns::commands::TurnActivityStore> turn_activity =
      std::make_shared<turns::commands::StoreTurnActivity>(*store);
  if (auto managed = context.app.manage(std::move(turn_activity)); !managed) return managed;
  return context.app.manage(std::make_shared<data::store::DataStore>(std::move(*store)));
}

// Raises the air-gap flag when the stored setting is on, before any later stage can reach the
// network. A setting that cannot be read raises it as well and fails the stage.
foundation::Status activate_stored_air_gap(BootstrapContext& context) {
  auto store = context.app.state<data::store::DataStore>();
  if (!store) return foundation::fail(kNativeRuntimeInitializationFailed, "the store is not open");
  auto status = data::store::get_enterprise_security_status(*store);
  if (!status) {
    network::airgap::activate();
    return foundation::fail(status.error().code, status.error().diagnostic);
  }
  if (status->air_gap_mode) network::airgap::activate();
  return {};
}

// Returns interrupted workflow steps to a safe state, stops the routines whose lease holder is
// gone and marks the turns that a restart cut short as needing recovery, once per process, and
// records how many of each.
foundation::Status recover_interrupted_activity(BootstrapContext& context) {
  auto store = context.app.state<data::store::DataStore>();
  if (!store) return foundation::fail(kNativeRuntimeInitializationFailed, "the store is not open");
  auto recovered = data::store::workflow_store::run_recovery_stage(
      data::store::workflow_store::WorkflowStore(*store));
  if (!recovered) return foundation::fail(recovered.error().code, recovered.error().diagnostic);
  return {};
}

// Verifies the model files placed while the program was not running, then records which models
// are ready in the setup-journey state. A state file that cannot be written is logged: setup
// then reads as not done, and turns refuse, but the rest of the runtime starts.
foundation::Status check_model_setup(BootstrapContext& context) {
  auto store = context.app.state<data::store::DataStore>();
  auto startup = context.app.state<startup::StartupStore>();
  auto supply = context.app.state<model_supply::ModelSupply>();
  if (!store || !startup || !supply) {
    return foundation::fail(kNativeRuntimeInitializationFailed, "model supply is not set up");
  }
  model_supply::verify_unrecorded_files(*supply);
  if (auto recorded = model_supply::refresh_setup_state(*store, *startup, *supply); !recorded) {
    spdlog::warn("model readiness could not be recorded: {}", recorded.error().message);
  }
  return {};
}

// Builds the turn runtime once the store is open and registers it for the turn commands. Its
// models are the managed model supply's (its root and manifest), so a run with a model folder of
// its own never loads the user's. Its events go to the main window; no Google Workspace manager
// exists in this build, so the account never reads connected.
foundation::Status start_turn_runtime(BootstrapContext& context) {
  auto store = context.app.state<data::store::DataStore>();
  if (!store) return foundation::fail(kNativeRuntimeInitializationFailed, "the store is not open");
  auto supply = context.app.state<model_supply::ModelSupply>();
  if (!supply) {
    return foundation::fail(kNativeRuntimeInitializationFailed, "model supply is not set up");
  }
  turns::runtime::TurnRuntimeOptions options;
  options.artifact_state_root = context.paths.data_root;
  options.model_root = supply->model_root();
  options.model_manifest = supply->manifest();
  options.activity_logger = context.activity_logger;
  options.event_emitter = [app = context.app.weak()](std::string_view event,
                                                      foundation::Json payload) {
    if (auto running = app.lock()) running->emit("main", event, payload);
  };
  if (auto dialogs = context.app.state<desktop::NativeDialogs>()) {
    options.folder_picker = turns::runtime::folder_picker_over(std::move(dialogs));
  }
  options.google_workspace_connected = [] { return false; };
  options.web.browser = context.app.state<visible_browser::VisibleBrowserManager>();
  options.web.app = context.app.weak();
  if (auto search = context.app.state<execution::web::provider::PublicSearchSettings>()) {
    options.web.search_settings = *search;
  }
  options.pipeline = turns::pipeline::turn_pipeline(
      {.credentials = context.app.state<credentials::CredentialBackend>()});
  auto runtime = turns::runtime::TurnRuntime::create(std::move(options), *store,
                                                     context.app.task_pool());
  if (!runtime) return foundation::fail(runtime.error().code, runtime.error().diagnostic);
  std::shared_ptr<turns::commands::TurnRuntime> commands_view = *runtime;
  if (auto managed = context.app.manage(std::move(commands_view)); !managed) return managed;
  if (auto managed = context.app.manage(*runtime); !managed) return managed;
  spdlog::info("the turn runtime is ready");
  return {};
}

foundation::Status run_stage_guarded(const BootstrapStage& stage, BootstrapContext& context) {
  return foundation::run_guarded(kNativeRuntimeInitializationFailed,
                                 "the native runtime stage failed on an internal fault",
                                 [&] { return stage.run(context); });
}

// Keeps the provider catalog current in the background, unless air-gap mode is on: then no sync
// thread runs for the life of the process. The thread is managed state, so that the shut-down
// can stop it.
foundation::Status start_catalog_sync(BootstrapContext& context) {
  if (network::airgap::air_gap_mode_active()) return {};
  auto store = context.app.state<data::store::DataStore>();
  if (!store) return foundation::fail(kNativeRuntimeInitializationFailed, "the store is not open");
  auto started = catalog_sync::spawn_catalog_sync(catalog_sync::built_in_catalog_sync_settings(),
                                                  context.app, *store, context.activity_logger);
  if (!started) return foundation::fail(kNativeRuntimeInitializationFailed, started.error());
  return context.app.manage(std::move(*started));
}

}  // namespace

std::vector<BootstrapStage> native_bootstrap_stages() {
  return {
      {kDatabaseStage, open_database},
      {kAirGapStage, activate_stored_air_gap},
      {kRecoveryStage, recover_interrupted_activity},
      {kModelSetupStage, check_model_setup},
      {kTurnRuntimeStage, start_turn_runtime},
      {kCatalogSyncStage, start_catalog_sync},
  };
}

void run_bootstrap_stages(std::span<const BootstrapStage> stages, BootstrapContext& context,
                          NativeRuntimeStatusCell& status) {
  for (const BootstrapStage& stage : stages) {
    if (context.stop.stop_requested()) {
      status.mark_failed(stage.name, foundation::Error{kNativeRuntimeInitializationFailed,
                                                       "the application shut down before the "
                                                       "native runtime had started"});
      return;
    }
    if (foundation::Status done = run_stage_guarded(stage, context); !done) {
      spdlog::error("native runtime stage {} failed: {} ({})", stage.name, done.error().message,
                    done.error().code);
      status.mark_failed(stage.name, done.error());
      return;
    }
  }
  spdlog::info("native runtime ready");
  status.mark_ready();
}

std::jthread start_native_bootstrap(std::vector<BootstrapStage> stages, BootstrapContext context,
                                    std::shared_ptr<NativeRuntimeStatusCell> status) {
  return std::jthread([stages = std::move(stages), context = std::move(context),
                       status = std::move(status)](std::stop_token stop) mutable {
    foundation::set_current_thread_name(kNativeBootstrapThreadName);
    context.stop = std::move(stop);
    run_bootstrap_stages(stages, context, *status);
  });
}

}  // namespace vask::lib
