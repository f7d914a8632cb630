// A chat turn's first content-model call: the route's contract and schema bounded to the model's
// context, one model call, a direct answer streamed to the window while it is written, and the
// answer read without trust into a route-checked ModelTurnStart with its receipt.
//
// Thread safety: the model's output callback may run on another thread while the turn's thread
// waits in SelectionModel::complete; the streamed answer's state is guarded by a mutex.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/project_records.hpp"
#include "data/thinking_level.hpp"
#include "explicit_tags/resolved_explicit_tags.hpp"
#include "foundation/json.hpp"
#include "launch/activity_logger.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/facts/trusted_fact.hpp"
#include "routing/turn_plan.hpp"
#include "system_hardware/system_hardware_profile.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/selection/model_turn_start.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::selection {

// One selection call as the model receives it.
struct SelectionModelCall {
  routing::ContentModelTarget target = routing::ContentModelTarget::active_on_device;
  std::string request_id;  // "model_work_plan_" + 32 hex digits of the turn id's digest
  std::string contract;    // the bounded contract, compact JSON
  std::string task_text;
  foundation::Json output_schema;  // the offered schema, also inside the contract
  std::string turn_id;
  std::uint32_t max_output_tokens = 0;
  std::uint32_t context_tokens = 0;
  data::ThinkingLevel thinking_level = data::ThinkingLevel::high;
  // Receives each chunk of raw output text as it arrives; empty when nothing is streamed.
  std::function<void(std::string_view chunk)> on_output;
};

struct SelectionModelAnswer {
  std::string text;          // the raw output
  foundation::Json receipt;  // the content model's receipt
};

// What the selection call needs of the turn's orchestrator: the content model of the turn's route
// and the turn's streamed answer in the main window.
class SelectionModel {
 public:
  virtual ~SelectionModel() = default;
  // Runs the call on the route's model and blocks until it ends. Errors are the turn's errors
  // and end the selection unchanged.
  virtual std::expected<SelectionModelAnswer, ChatTurnError> complete(
      const SelectionModelCall& call) = 0;
  // Shows the next piece of a direct answer.
  virtual void stream_answer(std::string_view piece) = 0;
  // Closes the streamed answer against the parsed one and records its metrics: the first piece's
  // latency, or the stream check's error.
  virtual std::expected<std::optional<std::uint64_t>, ChatTurnError> finish_answer(
      std::string_view final_response) = 0;
};

// The context a selection reads from the store and the turn's neighbours.
struct SelectionContextReads {
  foundation::Json attachment_context = nullptr;  // the attachments' context segments, or null
  foundation::Json personal_context = foundation::Json::object();
  foundation::Json project_context = foundation::Json::array();  // shown when not empty
};

// The turn's gathered context as the selection reads it.
struct CapabilitySelectionInputs {
  routing::ContentModelTarget content_model_target =
      routing::ContentModelTarget::active_on_device;
  std::string local_model_id;
  std::optional<std::string> cloud_model_id;  // the exact configured cloud model, if any
  std::optional<std::string> agent_name;      // the active agent's
  foundation::Json local_clock;               // {localDate, localDateTime, timezone}
  foundation::Json recent_conversation = foundation::Json::array();  // [{role, content}]
  std::span<const data::ProjectDocumentRecord> project_documents;
  std::span<const routing::facts::TrustedFact> trusted_facts;
  // Read once the catalog is complete, before the contract is built; its error ends the call.
  // When empty: no attachments, an empty personal context and no project context.
  std::function<std::expected<SelectionContextReads, ChatTurnError>()> read_context;
  std::optional<std::string> selected_mod_context;  // compact JSON
  std::optional<std::string> ambient_mod_instructions;
  std::optional<explicit_tags::ResolvedExplicitTags> explicit_tags;
  system_hardware::SystemHardwareProfile hardware;
};

struct SelectedTurnStart {
  ModelTurnStart start;
  foundation::Json receipt;  // the capability selection receipt; null for the empty start
};

// Runs the selection call. An incomplete tool catalog gives the empty turn start (null receipt)
// without a model call. Errors: "mod_context_invalid"; "turn_model_plan_requires_content_model",
// "turn_capability_selection_context_too_large", "turn_capability_selection_contract_invalid",
// "turn_capability_selection_schema_invalid", "turn_explicit_tag_selection_invalid" and the
// route checks' codes at "routing"; "turn_cloud_not_configured" at "preflight"; the model's and
// the stream check's unchanged. Schema and route-check refusals log one info event each.
std::expected<SelectedTurnStart, ChatTurnError> select_native_capabilities(
    SelectionModel& model, const std::shared_ptr<launch::ActivityLogger>& logger,
    const SubmitChatTurnRequest& request, const routing::CapabilityManifest& manifest,
    const CapabilitySelectionInputs& inputs);

// "model_work_plan_" followed by the first 32 hex digits of the turn id's SHA-256.
std::string selection_request_id(std::string_view turn_id);

}  // namespace vask::turns::selection
