// The native work of a turn between its executable plan and its answer: the accepted capabilities
// that need no model-written arguments run first; a turn whose capabilities need arguments is
// handed, with its tool contract, to the autonomous tool loop, which asks the content model step
// by step and runs each proposed call once. What ran reaches the answer as receipts and as
// results projected for the answer model.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/chat_records.hpp"
#include "data/store/data_store.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/json.hpp"
#include "platform/paths.hpp"
#include "routing/capability_manifest.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "routing/turn_plan.hpp"
#include "turns/active_turn_control.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/autonomous_loop_stage.hpp"
#include "turns/pipeline/tool_proposal_attempt.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/pipeline/turn_planning.hpp"
#include "turns/runtime/turn_collections.hpp"
#include "turns/runtime/turn_runtime.hpp"
#include "turns/submit_request.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::pipeline {

// What the tool stage reads of the turn.
struct ToolStageTurn {
  runtime::TurnRuntime& runtime;
  const data::store::DataStore& store;
  const SubmitChatTurnRequest& request;
  const TurnContext& context;
  const routing::CapabilityManifest& manifest;
  const routing::TurnSnapshot& snapshot;
  const routing::TurnPlan& plan;
  const routing::TurnExecutionContext& execution;
  // The turn's cancellation and its steering texts, which the loop drains between its calls.
  ActiveTurnControl& control;
  runtime::TurnCollections& collections;  // where verified effects are recorded
  AutonomousLoopSeed loop_seed = {};
  std::uint32_t tool_output_tokens = 4096;    // the loop's first step
  std::uint32_t answer_output_tokens = 4096;  // its later steps and its failure explanation
  std::optional<std::uint32_t> context_limit = std::nullopt;  // the on-device context window
  TurnLoopStart loop_start = {};  // the atomic start and a tagged turn's tag order
};

// Where the stage's model call and resolutions go.
struct ToolStageServices {
  ContentModelAttempts& attempts;
  const tool_proposals::CapabilityFamilyPorts& families;
  const platform::Environment& environment;  // supplies HOME to path resolution
};

struct ToolStageOutcome {
  // The deterministic capabilities' receipts, then those of the proposed calls.
  std::vector<execution::receipts::NativeReceipt> native_receipts;
  // One per proposed call, in order, as the answer model reads it.
  std::vector<foundation::Json> tool_results;
  std::optional<std::string> navigation_target;
  // A route without a content model whose receipts are the whole turn: no history was read and
  // no model is to be asked.
  bool completes_without_model = false;
  // The chat read again after the turn's user message was stored.
  std::vector<data::ChatMessageRecord> history;
  // The loop's own answer, when it ended with one, and the follow-up suggestions written with it.
  std::optional<std::string> final_answer;
  std::vector<std::string> follow_up_suggestions;
  // What the loop adds to the planning receipt: "atomicExecution" and its normalization and
  // delivery receipts.
  std::optional<foundation::Json> loop_receipt;
  // The loop's delivery receipt, which becomes the turn's.
  std::optional<DeliverableReductionReceiptV1> delivery_receipt;
  // The evidence mapping a public research call's results were bound under.
  std::optional<foundation::Json> accepted_research_mapping;
};

// The family resolvers this system offers: the file tools in this process's home, the Apple-app
// capabilities and, with a store, the local and project document queries over it.
tool_proposals::CapabilityFamilyPorts product_capability_family_ports(
    const std::optional<data::store::DataStore>& store);

// Runs the deterministic capabilities, records their verified effects in the turn's collections
// (so a turn cancelled now keeps them), checks the cancellation, and, when an accepted capability
// needs model-written arguments, hands the turn to the autonomous loop (at most 8 steps) under
// the tool contract; the loop runs the calls it proposes (numbered after the accepted
// capabilities, so their keys never meet) and records their effects too.
// Errors: those of execute_accepted_capabilities and of the session's model status; "turn_cancelled"
// at "execution"; on a route without a content model "turn_tool_arguments_require_content_model"
// at "tool_proposal", "turn_deterministic_action_missing" at "execution" (with receipts such a
// turn ends here, marked to complete without a model); the store's at "load"; the contract's through the tool proposal codes at
// "tool_proposal"; the effect recording's ("turn_runtime_unavailable" at "tools" for a broken
// tools lock); those of run_autonomous_loop_stage (a failed step the model could not explain,
// "turn_cancelled" at "tool_loop").
std::expected<ToolStageOutcome, ChatTurnError> run_tool_stage(const ToolStageTurn& turn,
                                                              const ToolStageServices& services);

// run_tool_stage for a planned turn over its executable plan: the turn's own content model (the
// cloud route reads its key from `credentials`), the product's family resolvers and this
// process's home.
std::expected<ToolStageOutcome, ChatTurnError> run_turn_tools(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    const SubmitChatTurnRequest& request, const TurnContext& context, const PlannedTurn& planned,
    const routing::TurnExecutionContext& execution, ActiveTurnControl& control,
    runtime::TurnCollections& collections,
    std::shared_ptr<const credentials::CredentialBackend> credentials);

}  // namespace vask::turns::pipeline
