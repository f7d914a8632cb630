#include "lib/setup_hook.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

#include "catalog_sync/catalog_sync.hpp"
#include "credentials/credential_backend.hpp"
#include "lib/application_commands.hpp"
#include "platform/app_identity.hpp"
#include "platform/keychain.hpp"
#include "provider_catalog/built_in_providers.hpp"
#include "startup/startup_store.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "visible_browser/visible_browser_manager.hpp"
#include "web_interface/interface_scheme.hpp"

namespace vask::lib {

RunningApplication::RunningApplication(std::unique_ptr<single_instance::InstanceClaim> claim,
                                       std::unique_ptr<desktop::Application> application,
                                       std::shared_ptr<NativeRuntimeStatusCell> status)
    : claim_(std::move(claim)), application_(std::move(application)), status_(std::move(status)) {}

RunningApplication::~RunningApplication() { shutdown(); }

void RunningApplication::wait_for_bootstrap() {
  if (bootstrap_.joinable()) bootstrap_.join();
}

void RunningApplication::shutdown() {
  if (!application_) return;
  if (bootstrap_.joinable()) bootstrap_.request_stop();
  {
    const desktop::AppHandle app = application_->handle();
    // Downloads are cancelled and joined first: their threads reach the application's state.
    if (auto supply = app.state<model_supply::ModelSupply>()) supply->downloads().shutdown();
    // Running turns are cancelled and the local models stopped before the pools are joined.
    if (auto runtime = app.state<turns::runtime::TurnRuntime>()) runtime->shutdown_local_models();
    application_->shutdown();
    if (bootstrap_.joinable()) bootstrap_.join();
    // After the bootstrap, which may have started it: the sync must not outlive the application.
    if (auto sync = app.state<catalog_sync::CatalogSyncThread>()) sync->stop();
  }
  // The application's state (the store, the journals) is released before the claim, so that a
  // start that wins the claim finds them free.
  application_.reset();
  claim_.reset();
}

foundation::Result<SetupOutcome> run_setup_hook(SetupSettings settings) {
  if (auto made = platform::ensure_app_directories(settings.paths); !made) {
    return std::unexpected(made.error());
  }

  auto claimed = single_instance::claim_single_instance(
      settings.paths.runtime_dir, [on_activation = settings.on_activation] {
        spdlog::info("another instance handed over its activation");
        if (on_activation) on_activation();
      });
  if (!claimed) return std::unexpected(claimed.error());
  if (std::holds_alternative<single_instance::HandedOver>(*claimed)) {
    return SetupOutcome(single_instance::HandedOver{});
  }

  auto application = std::make_unique<desktop::Application>(settings.application_options);
  auto status = std::make_shared<NativeRuntimeStatusCell>();
  desktop::AppHandle app = application->handle();
  if (auto managed = app.manage(status); !managed) return std::unexpected(managed.error());
  std::shared_ptr<const credentials::ProviderDirectory> providers =
      settings.providers ? settings.providers
                         : std::make_shared<provider_catalog::BuiltInProviderDirectory>();
  if (auto managed = app.manage(std::make_shared<startup::StartupStore>(
          settings.setup_state_root.value_or(settings.paths.data_root), providers));
      !managed) {
    return std::unexpected(managed.error());
  }
  // The provider-key vault; with no usable Keychain every vault call answers "backend unavailable".
  auto keychain = platform::open_keychain(settings.paths);
  if (!keychain) spdlog::warn("the Keychain could not be opened: {}", keychain.error().code);
  if (auto managed = app.manage(std::make_shared<credentials::CredentialBackend>(
          keychain ? *keychain : nullptr, providers));
      !managed) {
    return std::unexpected(managed.error());
  }
  auto supply_settings = settings.model_supply
                             ? foundation::Result<model_supply::ModelSupplySettings>(
                                   std::move(*settings.model_supply))
                             : model_supply::built_in_model_supply_settings(
                                   settings.paths.data_root);
  if (!supply_settings) return std::unexpected(supply_settings.error());
  if (auto managed = app.manage(
          std::make_shared<model_supply::ModelSupply>(std::move(*supply_settings)));
      !managed) {
    return std::unexpected(managed.error());
  }
  std::shared_ptr<desktop::NativeDialogs> dialogs =
      settings.dialogs ? settings.dialogs : std::make_shared<desktop::HeadlessDialogs>();
  if (auto managed = app.manage(std::move(dialogs)); !managed) {
    return std::unexpected(managed.error());
  }
  if (auto managed = app.manage(std::make_shared<visible_browser::VisibleBrowserManager>());
      !managed) {
    return std::unexpected(managed.error());
  }
  if (settings.search_settings) {
    if (auto managed = app.manage(std::make_shared<execution::web::provider::PublicSearchSettings>(
            *settings.search_settings));
        !managed) {
      return std::unexpected(managed.error());
    }
  }
  if (settings.activity_logger) {
    if (auto managed = app.manage(settings.activity_logger); !managed) {
      return std::unexpected(managed.error());
    }
  }
  if (auto installed = install_application_commands(*application); !installed) {
    return std::unexpected(installed.error());
  }
  if (auto registered = web_interface::register_interface_scheme(application->schemes());
      !registered) {
    return std::unexpected(registered.error());
  }
  for (auto& [label, sink] : settings.windows) {
    if (auto added = application->windows().add(label, std::move(sink)); !added) {
      return std::unexpected(added.error());
    }
  }

  // The shared spdlog library builds its logger registry on first use, out of the thread
  // checker's sight; building it here, before the bootstrap thread starts, orders it before any
  // other thread's use.
  spdlog::default_logger_raw();
  std::unique_ptr<RunningApplication> running(new RunningApplication(
      std::move(std::get<std::unique_ptr<single_instance::InstanceClaim>>(*claimed)),
      std::move(application), status));
  running->bootstrap_ = start_native_bootstrap(
      std::move(settings.stages),
      BootstrapContext{app, settings.paths, settings.activity_logger, {}}, status);

  launch::ActivityLogger::record_best_effort(
      settings.activity_logger, launch::ActivityLogLevel::info, "launch", "application.started",
      foundation::Json{{"productVersion", platform::kProductVersion},
                       {"isolatedDataRoot", settings.paths.isolated}});
  spdlog::info("application started (version {})", platform::kProductVersion);
  return SetupOutcome(std::move(running));
}

}  // namespace vask::lib
