#include "turns/runtime/turn_runtime.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "data/store/conversation/conversation_sessions.hpp"
#include "execution/core_execution.hpp"
#include "foundation/digest.hpp"
#include "foundation/record_enum.hpp"
#include "routing/classifier_request.hpp"
#include "turns/runtime/chat_turn_request.hpp"
#include "turns/runtime/submit_serialized.hpp"
#include "turns/runtime/turn_closing.hpp"

namespace vask::turns::runtime {
namespace {

using launch::ActivityLogger;
using launch::ActivityLogLevel;

constexpr std::string_view kComponent = "turns.runtime";

routing::QwenWorkerConfig router_config_for(const TurnRuntimeOptions& options) {
  auto config = routing::QwenWorkerConfig::for_runtime_roots(options.resource_root,
                                                             options.model_root);
  config.stable_prefix = std::string(routing::classifier_stable_prefix());
  config.warmup_request = routing::micro_router_request("Hello");
  config.use_metal = false;
  return config;
}

bool binds_contact_tag(const SubmitChatTurnRequest& request) {
  return request.explicit_tag_binding &&
         std::ranges::find(request.explicit_tag_binding->tags,
                           explicit_tags::ExplicitTagId::contact) !=
             request.explicit_tag_binding->tags.end();
}

// Whether the turn needs the on-device models. A chat bound to a cloud model is answered by its
// provider without the router or the assistant model, unless the Contact tag keeps the turn on
// the device. A chat that cannot be read counts as needing them.
bool needs_on_device_models(const data::store::DataStore& store,
                            const SubmitChatTurnRequest& request) {
  if (binds_contact_tag(request)) return true;
  auto session = data::store::get_chat_session(store, request.session_id);
  return !session || session->routing_mode != data::ChatSessionRoutingMode::cloud;
}

ChatTurnError cancelled_turn(std::string_view turn_id) {
  return ChatTurnError::make("turn_cancelled", "execution", turn_id,
                             "the active turn was cancelled");
}

}  // namespace

std::expected<std::shared_ptr<TurnRuntime>, ChatTurnError> TurnRuntime::create(
    TurnRuntimeOptions options, data::store::DataStore store, foundation::WorkerPool& task_pool) {
  routing::QwenWorkerConfig router_config = router_config_for(options);
  auto tools = execution::build_core_execution(options.artifact_state_root, store, options.web);
  if (!tools) {
    return std::unexpected(ChatTurnError::make("turn_tools_unavailable", "startup", std::nullopt,
                                               tools.error().message()));
  }
  return std::shared_ptr<TurnRuntime>(new TurnRuntime(std::move(options), std::move(store),
                                                      task_pool, std::move(*tools),
                                                      std::move(router_config)));
}

TurnRuntime::TurnRuntime(TurnRuntimeOptions options, data::store::DataStore store,
                         foundation::WorkerPool& task_pool,
                         execution::direct::DirectExecution tools,
                         routing::QwenWorkerConfig router_config)
    : artifact_state_root_(std::move(options.artifact_state_root)),
      model_root_(std::move(options.model_root)),
      store_(std::move(store)),
      task_queue_(task_pool),
      native_tools_(std::move(tools)),
      folder_picker_(std::move(options.folder_picker)),
      google_workspace_connected_(std::move(options.google_workspace_connected)),
      event_emitter_(std::move(options.event_emitter)),
      router_config_(std::move(router_config)),
      activity_logger_(std::move(options.activity_logger)),
      pipeline_(std::move(options.pipeline)),
      shutdown_lock_limit_(options.shutdown_lock_limit),
      start_router_engine_(std::move(options.start_router_engine)),
      model_manifest_(std::move(options.model_manifest)) {
  if (!event_emitter_) event_emitter_ = [](std::string_view, foundation::Json) {};
  if (!google_workspace_connected_) google_workspace_connected_ = [] { return false; };
  if (!pipeline_) pipeline_ = submit_serialized;
}

TurnRuntime::~TurnRuntime() = default;

std::expected<void, ChatTurnError> TurnRuntime::validate_request(
    const SubmitChatTurnRequest& request) const {
  return runtime::validate_request(request);
}

std::expected<std::optional<std::filesystem::path>, std::string> TurnRuntime::pick_folder(
    const std::optional<std::filesystem::path>& start,
    const foundation::CancellationToken& cancel) const {
  if (!folder_picker_) return std::unexpected(std::string("the native folder picker is unavailable"));
  return folder_picker_(start, cancel);
}

std::expected<ChatTurnResult, ChatTurnError> TurnRuntime::submit_with_control(
    const startup::RuntimeSetupState& setup, SubmitChatTurnRequest request,
    ActiveTurnControl& control) {
  TurnCollections collections;
  const auto close = [&](ChatTurnError error) {
    return std::unexpected(close_turn_failure(std::move(error), collections, activity_logger_));
  };
  if (auto valid = validate_request(request); !valid) return close(std::move(valid.error()));
  if (request.explicit_tag_binding) std::ranges::sort(request.explicit_tag_binding->tags);
  if (control.cancellation().is_cancelled()) return close(cancelled_turn(request.turn_id));
  if (!setup.assistant_model_ready && binds_contact_tag(request)) {
    return close(ChatTurnError::make(
        "turn_contact_local_model_unavailable", "preflight", request.turn_id,
        "the private Contact tag requires an available on-device content model"));
  }
  const bool on_device_ready = setup.routing_model_ready && setup.assistant_model_ready;
  if (!setup.completed || (!on_device_ready && needs_on_device_models(store_, request))) {
    return close(ChatTurnError::make("turn_setup_incomplete", "preflight", request.turn_id,
                                     "the verified setup state is not complete"));
  }

  std::expected<ChatTurnResult, ChatTurnError> outcome;
  {
    auto held = turn_lock_.acquire(control.cancellation().stop_token());
    if (!held) {
      if (held.error() != TurnLockRefusal::broken) return close(cancelled_turn(request.turn_id));
      return close(ChatTurnError::make("turn_runtime_unavailable", "turn", request.turn_id,
                                       "turn runtime lock is unavailable"));
    }
    if (control.cancellation().is_cancelled()) return close(cancelled_turn(request.turn_id));
    outcome = run_checked_turn(setup, request, control, collections);
  }
  if (outcome) return outcome;
  return close(std::move(outcome.error()));
}

std::expected<ChatTurnResult, ChatTurnError> TurnRuntime::run_checked_turn(
    const startup::RuntimeSetupState& setup, const SubmitChatTurnRequest& request,
    ActiveTurnControl& control, TurnCollections& collections) {
  const auto started = std::chrono::steady_clock::now();
  record_turn_started(activity_logger_, request);
  auto outcome = pipeline_(*this, store_, setup, request, control, collections);
  if (!outcome) outcome = std::unexpected(attach_turn_collections(std::move(outcome.error()),
                                                                  collections));
  record_turn_ended(activity_logger_, request, outcome, started);
  return outcome;
}

std::expected<routing::CapabilityManifest, ChatTurnError> TurnRuntime::capability_manifest(
    const ModAccess& access, std::span<const VerifiedModCapabilities> verified_mods,
    std::optional<std::string_view> turn_id) {
  std::optional<routing::CapabilityManifest> copy;
  {
    auto tools = native_tools_.read();
    if (!tools) {
      return std::unexpected(ChatTurnError::make("turn_runtime_unavailable", "tools", turn_id,
                                                 "tools runtime lock is unavailable"));
    }
    copy = (*tools)->manifest();
  }
  if (access.all_enabled_mods) return std::move(*copy);
  const std::set<std::string_view> bound(access.bound_mod_ids.begin(),
                                         access.bound_mod_ids.end());
  for (std::string_view capability : kModCapabilityIds) {
    const bool declared =
        std::ranges::any_of(verified_mods, [&](const VerifiedModCapabilities& mod) {
          return bound.contains(mod.mod_id) &&
                 std::ranges::find(mod.capability_ids, capability) != mod.capability_ids.end();
        });
    if (!declared) static_cast<void>(copy->unregister(capability));
  }
  return std::move(*copy);
}

inference::worker::GemmaWorkerConfig TurnRuntime::built_in_model_config() const {
  if (model_manifest_) {
    return inference::worker::GemmaWorkerConfig::for_model_root(model_root_, *model_manifest_);
  }
  return inference::worker::GemmaWorkerConfig::for_model_root(model_root_);
}

inference::worker::ReplacementLog TurnRuntime::worker_log() const {
  return [logger = activity_logger_](std::string_view event, std::string_view failure_code,
                                     std::size_t recent) {
    foundation::Json fields = foundation::Json::object();
    fields["failureCode"] = std::string(failure_code);
    fields["recentReplacements"] = recent;
    ActivityLogger::record_best_effort(logger, ActivityLogLevel::warn, "local_inference", event,
                                       fields);
  };
}

routing::RouterEngineStarter TurnRuntime::router_engine_starter() const {
  return [config = router_config_, start = start_router_engine_]()
             -> foundation::Result<std::unique_ptr<routing::RouterInferenceEngine>> {
    if (start) return start(config);
    auto worker = routing::QwenWorker::start(config);
    if (!worker) return std::unexpected(std::move(worker.error()));
    return std::unique_ptr<routing::RouterInferenceEngine>(std::move(*worker));
  };
}

foundation::CancellationToken TurnRuntime::product_cancellation() const {
  std::lock_guard lock(product_cancellation_mutex_);
  return product_cancellation_;
}

void TurnRuntime::shutdown_local_models() {
  if (local_models_stopped_.exchange(true)) return;
  const auto deadline = foundation::deadline_after(shutdown_lock_limit_);
  {
    // Product completions under way are cancelled; later ones get a fresh token.
    std::lock_guard lock(product_cancellation_mutex_);
    product_cancellation_.cancel();
    product_cancellation_ = foundation::CancellationToken();
  }
  // The queued turns are cancelled and their threads waited for, so that none of them holds the
  // application when it is released.
  if (!task_queue_.close(deadline)) {
    spdlog::warn("a queued turn was still running when the turn queue closed");
  }
  auto held = turn_lock_.acquire({}, deadline);
  if (!held && held.error() == TurnLockRefusal::timed_out) {
    spdlog::warn("the local models were left running: a turn still held the turn lock");
    return;
  }
  // A broken turn lock does not stop the shut-down.
  LocalModelSlot loaded;
  if (auto slot = local_model_.lock()) loaded = std::exchange(**slot, std::nullopt);
  loaded.reset();
  std::optional<routing::MicroRouter> router;
  if (auto slot = router_.lock()) router = std::exchange(**slot, std::nullopt);
  router.reset();
  ActivityLogger::record_best_effort(activity_logger_, ActivityLogLevel::info, kComponent,
                                     "turn.local_models_stopped", foundation::Json::object());
}

std::expected<bool, std::string> TurnRuntime::suspend_hidden_idle_models() {
  auto held = turn_lock_.acquire();
  if (!held) return std::unexpected(std::string("hidden_idle_runtime_unavailable"));
  if (task_queue_.active_count() != 0) return false;
  auto slot = local_model_.lock();
  if (!slot) return std::unexpected(std::string("hidden_idle_model_unavailable"));
  if (!**slot) return false;
  if (!(**slot)->worker->unload_for_memory_pressure()) {
    return std::unexpected(std::string("hidden_idle_model_release_failed"));
  }
  return true;
}

void TurnRuntime::record_morning_briefing_failure(std::string_view action, std::string_view code,
                                                  std::string_view stage) const {
  foundation::Json fields = foundation::Json::object();
  fields["action"] = std::string(action);
  fields["code"] = std::string(code);
  fields["stage"] = std::string(stage);
  ActivityLogger::record_best_effort(activity_logger_, ActivityLogLevel::error, "briefing.engine",
                                     "briefing.failed", fields);
}

void TurnRuntime::record_morning_briefing_aggregation(std::uint64_t elapsed_ms,
                                                      std::uint64_t source_count,
                                                      std::uint64_t timed_out_sources) const {
  foundation::Json fields = foundation::Json::object();
  fields["elapsedMs"] = elapsed_ms;
  fields["sourceCount"] = source_count;
  fields["timedOutSources"] = timed_out_sources;
  ActivityLogger::record_best_effort(activity_logger_, ActivityLogLevel::info, "briefing.engine",
                                     "briefing.aggregation.completed", fields);
}

void TurnRuntime::record_project_document_answer_validation(
    std::string_view stage, std::uint64_t claim_count, std::uint64_t source_count,
    std::optional<std::string_view> error_code) const {
  foundation::Json fields = foundation::Json::object();
  fields["stage"] = std::string(stage);
  fields["errorCode"] =
      error_code ? foundation::Json(std::string(*error_code)) : foundation::Json(nullptr);
  fields["claimCount"] = claim_count;
  fields["sourceCount"] = source_count;
  ActivityLogger::record_best_effort(activity_logger_, ActivityLogLevel::debug, "documents.answer",
                                     "documents.answer.validation", fields);
}

}  // namespace vask::turns::runtime
