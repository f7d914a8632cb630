// The turn runtime: the one long-lived object every chat turn enters through. It holds the session
// queue, the turn lock that lets one chat turn run at a time in the process, the native tools
// behind their read-write lock, the router slot and the local-model slot (both filled on first
// use), the callbacks through which turns reach the desktop, and the activity logger.
//
// Thread safety: every member may be called from any thread. Lock order, outermost first: the
// turn lock; then the tools lock, the local-model mutex or the router mutex. The local-model and
// router mutexes are never held together.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/memory_records.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/workflow_records.hpp"
#include "execution/core_execution.hpp"
#include "execution/direct/direct_execution.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/guarded_mutex.hpp"
#include "foundation/json.hpp"
#include "foundation/pools.hpp"
#include "inference/worker_owner.hpp"
#include "launch/activity_logger.hpp"
#include "model_download/model_manifest.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/classifier/qwen_worker.hpp"
#include "routing/classifier/router.hpp"
#include "turns/commands/turn_runtime.hpp"
#include "turns/runtime/local_model_slot.hpp"
#include "turns/runtime/turn_collections.hpp"
#include "turns/runtime/turn_lock.hpp"
#include "workflow/contracts/workflow_product_error.hpp"

namespace vask::turns::runtime {

// Sends one named event with its payload to the main window; dropped when there is none.
using EventEmitter = std::function<void(std::string_view event, foundation::Json payload)>;

// Whether the Google account is connected.
using GoogleWorkspaceProbe = std::function<bool()>;

// Opens the folder picker, starting in the given folder, and blocks until the user answers: a
// chosen folder, nothing when cancelled, or an error text. Gives up when `cancel` is cancelled.
using FolderPicker = std::function<std::expected<std::optional<std::filesystem::path>, std::string>(
    const std::optional<std::filesystem::path>& start, const foundation::CancellationToken& cancel)>;

class TurnRuntime;

// The turn pipeline the entry hands a checked turn to, under the turn lock.
using TurnPipeline = std::function<std::expected<ChatTurnResult, ChatTurnError>(
    TurnRuntime& runtime, const data::store::DataStore& store,
    const startup::RuntimeSetupState& setup, const SubmitChatTurnRequest& request,
    ActiveTurnControl& control, TurnCollections& collections)>;

struct TurnRuntimeOptions {
  std::filesystem::path artifact_state_root;  // the data root
  std::filesystem::path model_root;           // "<runtime root>/models"
  std::optional<std::filesystem::path> resource_root;  // the application's resources, if known
  std::shared_ptr<launch::ActivityLogger> activity_logger;  // may be null
  EventEmitter event_emitter;
  GoogleWorkspaceProbe google_workspace_connected;
  FolderPicker folder_picker;
  // The in-app browser, the application it opens pages in and where searches reach providers.
  execution::WebFamilyInputs web;
  // Runs the checked turn; submit_serialized when empty.
  TurnPipeline pipeline;
  // How long shut-down waits for the turn lock before it gives up on stopping the models.
  std::chrono::milliseconds shutdown_lock_limit{10000};
  // The manifest the built-in assistant model is pinned by; the compiled-in one when absent.
  std::optional<model_supply::ModelManifest> model_manifest;
  // Starts the router's classifier engine from the router configuration; the Qwen worker when
  // empty.
  std::function<foundation::Result<std::unique_ptr<routing::RouterInferenceEngine>>(
      const routing::QwenWorkerConfig&)>
      start_router_engine;
};

// Which mods an agent may use: every enabled mod, or the listed ones.
struct ModAccess {
  bool all_enabled_mods = true;
  std::vector<std::string> bound_mod_ids;
};

// The capabilities mods may declare; each is registered only while a verified enabled mod asks.
inline constexpr std::array<std::string_view, 3> kModCapabilityIds{
    "mods.asset.read", "mods.state.read", "mods.state.replace"};

// A verified enabled mod and the native capability ids its runtime binding declares.
struct VerifiedModCapabilities {
  std::string mod_id;
  std::vector<std::string> capability_ids;
};

class TurnRuntime final : public commands::TurnRuntime {
 public:
  // Builds the router configuration (no worker is started), the native tools over
  // `artifact_state_root` and the empty slots. `task_pool` runs the session queue's short jobs
  // and must outlive the runtime. Errors: "turn_tools_unavailable" at stage "startup" with the
  // tools' error text when the native tools cannot be built.
  static std::expected<std::shared_ptr<TurnRuntime>, ChatTurnError> create(
      TurnRuntimeOptions options, data::store::DataStore store, foundation::WorkerPool& task_pool);

  TurnRuntime(const TurnRuntime&) = delete;
  TurnRuntime& operator=(const TurnRuntime&) = delete;
  ~TurnRuntime() override;

  SequentialTaskQueue& session_queue() override { return task_queue_; }
  std::expected<void, ChatTurnError> validate_request(
      const SubmitChatTurnRequest& request) const override;
  std::expected<ChatTurnResult, ChatTurnError> submit_with_control(
      const startup::RuntimeSetupState& setup, SubmitChatTurnRequest request,
      ActiveTurnControl& control) override;

  std::filesystem::path artifact_state_root() const { return artifact_state_root_; }
  const std::filesystem::path& model_root() const { return model_root_; }
  const data::store::DataStore& store() const { return store_; }
  const std::shared_ptr<launch::ActivityLogger>& activity_logger() const {
    return activity_logger_;
  }
  const EventEmitter& event_emitter() const { return event_emitter_; }
  const GoogleWorkspaceProbe& google_workspace_connected() const {
    return google_workspace_connected_;
  }
  const routing::QwenWorkerConfig& router_config() const { return router_config_; }

  // Opens the folder picker for a turn; the picker gives up when the turn is cancelled.
  std::expected<std::optional<std::filesystem::path>, std::string> pick_folder(
      const std::optional<std::filesystem::path>& start,
      const foundation::CancellationToken& cancel) const;

  // A copy of the tools' manifest, filtered by the agent's mod access: with a bound list, each
  // mod capability ("mods.asset.read", "mods.state.read", "mods.state.replace") stays only when a
  // verified mod of that list declares it. Errors: "turn_runtime_unavailable" at stage "tools"
  // when the tools lock is broken.
  std::expected<routing::CapabilityManifest, ChatTurnError> capability_manifest(
      const ModAccess& access, std::span<const VerifiedModCapabilities> verified_mods,
      std::optional<std::string_view> turn_id);

  // Runs `operation` once with shared access to the native tools and returns what it returns.
  // Errors: "artifact_export_tools_unavailable" when the tools lock is broken; the operation is
  // then dropped unrun.
  template <class Operation>
  auto with_artifact_tools(Operation operation)
      -> std::invoke_result_t<Operation&&, const execution::direct::DirectExecution&>;

  // As with_artifact_tools, for the workflow engine and the briefing. Errors: the workflow
  // product error wrapping the runtime decision error "workflow tools lock is unavailable" when
  // the tools lock is broken; the operation is then dropped unrun.
  template <class Operation>
  auto with_tools(Operation operation)
      -> std::invoke_result_t<Operation&&, const execution::direct::DirectExecution&>;

  // As with_artifact_tools, for the memory management commands. Errors:
  // "memory_management_tools_unavailable" when the tools lock is broken; the operation is then
  // dropped unrun.
  template <class Operation>
  auto with_internal_memory_tools(Operation operation)
      -> std::invoke_result_t<Operation&&, const execution::direct::DirectExecution&>;

  // Runs a mod store operation under the turn lock and, when it succeeds, refreshes the mod
  // capabilities before returning its value. An operation error passes through unchanged and no
  // refresh runs. Errors: "mod_runtime_busy" when the turn lock is broken (the operation does not
  // run); "mod_capability_refresh_failed" with the refresh's text (the store change stays).
  template <class Operation>
  auto with_mod_lifecycle_refresh(const data::store::DataStore& store, Operation operation)
      -> std::invoke_result_t<Operation&&, const data::store::DataStore&>;

  // Re-registers the mod capabilities the store's verified enabled mods declare. The caller holds
  // the turn lock. Errors are texts.
  std::expected<void, std::string> refresh_mod_capabilities_locked(
      const data::store::DataStore& store);
  // Removes the mod capabilities from the tools and registers those `verified_mods` declare,
  // under the write side of the tools lock. The caller holds the turn lock. Errors (texts): the
  // tools lock broken, the manifest digest failing, the registration failing.
  std::expected<void, std::string> refresh_verified_mod_capabilities_locked(
      std::span<const VerifiedModCapabilities> verified_mods);

  // Fills in each installed mod's required capabilities and readiness ("ready", "needs_setup",
  // "disabled", "incompatible"). Errors: "mod_runtime_busy" when the tools lock is broken;
  // "mod_runtime_unavailable" when a verified package would have to be read.
  std::expected<std::vector<data::InstalledModRecord>, data::NativeDataError> mod_readiness(
      std::vector<data::InstalledModRecord> records);

  // Cancels running product completions, closes the session queue (cancelling the running turns
  // and waiting for their threads), then, holding the turn lock, stops the content-model worker
  // and the router worker and records "turn.local_models_stopped". Only the first call does
  // anything. Both waits share the shut-down limit; when the turn lock cannot be had within it,
  // logs that the models were left running and returns.
  void shutdown_local_models();

  // Asks a loaded content model to give its memory back while no turn runs. True when a model was
  // released; false when a turn is active or nothing is loaded. Errors (texts):
  // hidden_idle_runtime_unavailable, hidden_idle_model_unavailable,
  // hidden_idle_model_release_failed.
  std::expected<bool, std::string> suspend_hidden_idle_models();

  // Activity records of the morning briefing and of cited document answers; they never fail.
  void record_morning_briefing_failure(std::string_view action, std::string_view code,
                                       std::string_view stage) const;
  void record_morning_briefing_aggregation(std::uint64_t elapsed_ms, std::uint64_t source_count,
                                           std::uint64_t timed_out_sources) const;
  void record_project_document_answer_validation(std::string_view stage,
                                                 std::uint64_t claim_count,
                                                 std::uint64_t source_count,
                                                 std::optional<std::string_view> error_code) const;

  // The turn lock; held for a whole chat turn and by the operations that must not overlap one.
  TurnLock& turn_lock() { return turn_lock_; }
  // The native tools behind the tools lock.
  foundation::GuardedRwLock<execution::direct::DirectExecution>& native_tools() {
    return native_tools_;
  }
  // The local-model slot, held for a whole on-device completion.
  foundation::GuardedMutex<LocalModelSlot>& local_model() { return local_model_; }
  // The router slot, held for a whole routing.
  foundation::GuardedMutex<std::optional<routing::MicroRouter>>& router() { return router_; }
  // The configuration of the built-in assistant model under the model root.
  inference::worker::GemmaWorkerConfig built_in_model_config() const;
  // Where content-model workers report their replacements: the activity log.
  inference::worker::ReplacementLog worker_log() const;
  // Starts the router's classifier engine from a copy of the router configuration.
  routing::RouterEngineStarter router_engine_starter() const;
  // Cancelled by shut-down; product completions outside chat turns watch it.
  foundation::CancellationToken product_cancellation() const;

 private:
  TurnRuntime(TurnRuntimeOptions options, data::store::DataStore store,
              foundation::WorkerPool& task_pool, execution::direct::DirectExecution tools,
              routing::QwenWorkerConfig router_config);

  std::expected<ChatTurnResult, ChatTurnError> run_checked_turn(
      const startup::RuntimeSetupState& setup, const SubmitChatTurnRequest& request,
      ActiveTurnControl& control, TurnCollections& collections);

  std::filesystem::path artifact_state_root_;
  std::filesystem::path model_root_;
  data::store::DataStore store_;
  TurnLock turn_lock_;
  SequentialTaskQueue task_queue_;
  foundation::GuardedRwLock<execution::direct::DirectExecution> native_tools_;
  FolderPicker folder_picker_;
  GoogleWorkspaceProbe google_workspace_connected_;
  EventEmitter event_emitter_;
  routing::QwenWorkerConfig router_config_;
  foundation::GuardedMutex<std::optional<routing::MicroRouter>> router_;
  foundation::GuardedMutex<LocalModelSlot> local_model_;
  std::shared_ptr<launch::ActivityLogger> activity_logger_;
  std::atomic<bool> local_models_stopped_{false};
  TurnPipeline pipeline_;
  std::chrono::milliseconds shutdown_lock_limit_;
  std::function<foundation::Result<std::unique_ptr<routing::RouterInferenceEngine>>(
      const routing::QwenWorkerConfig&)>
      start_router_engine_;
  std::optional<model_supply::ModelManifest> model_manifest_;
  mutable std::mutex product_cancellation_mutex_;
  foundation::CancellationToken product_cancellation_;
};

template <class Operation>
auto TurnRuntime::with_artifact_tools(Operation operation)
    -> std::invoke_result_t<Operation&&, const execution::direct::DirectExecution&> {
  auto tools = native_tools_.read();
  if (!tools) {
    return std::unexpected(data::NativeDataError::make("artifact_export_tools_unavailable",
                                                       "the native execution tools is unavailable"));
  }
  return std::move(operation)(**tools);
}

template <class Operation>
auto TurnRuntime::with_tools(Operation operation)
    -> std::invoke_result_t<Operation&&, const execution::direct::DirectExecution&> {
  auto tools = native_tools_.read();
  if (!tools) {
    return std::unexpected(workflow::contracts::WorkflowProductError::runtime(
        workflow::contracts::WorkflowRuntimeError::decision("workflow tools lock is unavailable")));
  }
  return std::move(operation)(**tools);
}

template <class Operation>
auto TurnRuntime::with_internal_memory_tools(Operation operation)
    -> std::invoke_result_t<Operation&&, const execution::direct::DirectExecution&> {
  auto tools = native_tools_.read();
  if (!tools) {
    return std::unexpected(data::InternalMemoryError::make(
        "memory_management_tools_unavailable", "the native execution tools is unavailable"));
  }
  return std::move(operation)(**tools);
}

template <class Operation>
auto TurnRuntime::with_mod_lifecycle_refresh(const data::store::DataStore& store,
                                             Operation operation)
    -> std::invoke_result_t<Operation&&, const data::store::DataStore&> {
  auto held = turn_lock_.acquire();
  if (!held) {
    return std::unexpected(data::NativeDataError::make(
        "mod_runtime_busy", "the native turn runtime is temporarily unavailable"));
  }
  auto value = std::move(operation)(store);
  if (!value) return value;
  if (auto refreshed = refresh_mod_capabilities_locked(store); !refreshed) {
    return std::unexpected(
        data::NativeDataError::make("mod_capability_refresh_failed", refreshed.error()));
  }
  return value;
}

}  // namespace vask::turns::runtime
