#include "lib/native_bootstrap.hpp"

#include <utility>

#include <spdlog/spdlog.h>

#include "data/store/data_store.hpp"
#include "foundation/thread_name.hpp"
#include "platform/keychain.hpp"

namespace vask::lib {
namespace {

// Opens the encrypted store of the data root with the application's activity logger and registers
// it as managed state, before any other stage can hold a store handle.
foundation::Status open_database(BootstrapContext& context) {
  auto keychain = platform::open_keychain(context.paths);
  if (!keychain) return std::unexpected(keychain.error());
  auto store = data::store::DataStore::open_with_logger(context.paths.data_root,
                                                        context.activity_logger, *keychain);
  if (!store) return foundation::fail(store.error().code, store.error().diagnostic);
  return context.app.manage(std::make_shared<data::store::DataStore>(std::move(*store)));
}

foundation::Status run_stage_guarded(const BootstrapStage& stage, BootstrapContext& context) {
  return foundation::run_guarded(kNativeRuntimeInitializationFailed,
                                 "the native runtime stage failed on an internal fault",
                                 [&] { return stage.run(context); });
}

}  // namespace

std::vector<BootstrapStage> native_bootstrap_stages() {
  return {
      {kDatabaseStage, open_database},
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
