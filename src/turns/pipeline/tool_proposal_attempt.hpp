// One call of a turn's content model under a contract: the contract names itself, carries the
// task's context and the JSON schema the answer must follow. The call goes to the on-device model
// or to the configured cloud provider, as the turn's accepted content-model target says, and
// returns the model's text with its completion receipt; reading the text is the caller's.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "context_capacity/turn_token_budget.hpp"
#include "credentials/credential_backend.hpp"
#include "data/store/data_store.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/json.hpp"
#include "inference/contracts/completion_request.hpp"
#include "routing/turn_plan.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/runtime/session_turn_context.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::pipeline {

inline constexpr std::string_view kDefaultAttemptContract = "vask.capability_tool_proposal.v1";
inline constexpr std::string_view kStructureRepairContract =
    "vask.tool_proposal_structure_repair.v1";
inline constexpr std::string_view kModelWorkPlanContract = "vask.model_work_plan.v1";

using AttemptDeltaSink = std::function<void(std::string_view)>;

struct ToolProposalAttempt {
  std::optional<routing::ContentModelTarget> target;  // the turn's accepted content model
  std::string label;     // names the on-device completion, e.g. "<turn id>_step_1"
  std::string contract;  // a JSON object with "outputSchema"
  std::string task;      // becomes the final user message
  context_capacity::LocalInferencePhase stage =
      context_capacity::LocalInferencePhase::tool_proposal;
  bool structured_output = true;
  std::uint32_t output_token_limit = 4096;
  std::optional<std::uint32_t> context_limit;  // the on-device context window
  AttemptDeltaSink on_delta;                   // streamed text; may be empty
};

// The model's text and its completion receipt as a JSON value (the on-device or the provider's).
struct ToolProposalAttemptReply {
  std::string text;
  foundation::Json receipt;
};

// The content model the tool stages ask; tests script it.
class ContentModelAttempts {
 public:
  virtual ~ContentModelAttempts() = default;
  virtual std::expected<ToolProposalAttemptReply, ChatTurnError> complete_tool_proposal_attempt(
      ToolProposalAttempt attempt) = 0;
};

// What the turn's own content model reads besides the attempt.
struct ContentModelTurn {
  runtime::TurnRuntime& runtime;
  const data::store::DataStore& store;
  const runtime::SessionTurnContext& models;
  std::span<const attachments::contracts::PersistedAttachment> attachments;
  std::string session_id;
  std::string turn_id;
  foundation::CancellationToken cancellation;  // reaches the model call itself
  // The provider-key vault; without one the cloud route has no key.
  std::shared_ptr<const credentials::CredentialBackend> credentials;
};

// The turn's content model.
class TurnContentModelAttempts final : public ContentModelAttempts {
 public:
  explicit TurnContentModelAttempts(ContentModelTurn turn) : turn_(std::move(turn)) {}

  // The session's prompt-cache scope and the verified image attachments (their errors unchanged,
  // for every target), then the streaming form.
  std::expected<ToolProposalAttemptReply, ChatTurnError> complete_tool_proposal_attempt(
      ToolProposalAttempt attempt) override;

  // Errors, at "tool_proposal" unless said: "turn_tool_contract_invalid" (not JSON, or no
  // "outputSchema"); "turn_tool_arguments_require_content_model" for a deterministic or missing
  // target; on the device the local completion's; on the cloud "turn_cloud_not_configured" at
  // "preflight" without a cloud model, "turn_cloud_not_configured" or
  // "turn_cloud_credential_unavailable" for the key, "turn_cloud_provider_unavailable",
  // "turn_cloud_model_unavailable", "turn_air_gap_blocked" (remediation "disable_air_gap") or
  // "turn_cloud_tool_proposal_failed" for the transport; "turn_receipt_serialization_failed".
  std::expected<ToolProposalAttemptReply, ChatTurnError> complete_tool_proposal_attempt_streaming(
      ToolProposalAttempt attempt, std::optional<std::string> cache_scope,
      std::vector<inference::contracts::LocalVisionInput> images);

 private:
  ContentModelTurn turn_;
};

}  // namespace vask::turns::pipeline
