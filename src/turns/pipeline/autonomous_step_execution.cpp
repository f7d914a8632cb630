#include "turns/pipeline/autonomous_step_execution.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "foundation/json_writer.hpp"
#include "foundation/record_enum.hpp"
#include "internal_memory/runtime/memory_arguments.hpp"
#include "internal_memory/runtime/memory_projections.hpp"
#include "turns/answers/tool_proposal_turn_error.hpp"
#include "turns/answers/tool_result_projection.hpp"
#include "turns/pipeline/research_step_evidence.hpp"
#include "turns/research/product_evidence_projections.hpp"
#include "turns/runtime/tagged_tool_path.hpp"
#include "turns/text_bounds.hpp"
#include "turns/selection/autonomous_tool_step.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using runtime::TaggedToolPathHarnessV1;
using runtime::TaggedToolPathStageV1;
using tool_proposals::ToolProposalError;

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool is_office_export(std::string_view id) {
  return id == "deliverables.export_executive_docx" || id == "deliverables.export_financial_xlsx";
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - since)
                                        .count());
}

// Admission of the call: the Gmail detail gate, the explicit-tag order and the goal it serves.
std::expected<std::string, ChatTurnError> admitted_goal(AutonomousStepExecutionInputs& inputs,
                                                        const std::string& capability_id) {
  const auto& turn_id = inputs.turn.turn_id;
  const std::uint64_t position = inputs.explicit_tag_position++;
  // A read of a thread listed earlier in the turn needs the Gmail discovery, which this build
  // lacks: only a read the plan requires is admitted.
  if (capability_id == "google.gmail.read_thread" &&
      !contains(inputs.required_capability_ids, capability_id)) {
    return std::unexpected(answers::tool_proposal_error(
        ToolProposalError::capability_not_accepted(capability_id), turn_id));
  }
  if (const auto& sequence = inputs.explicit_tag_sequence) {
    const bool in_order = position < sequence->size() ? (*sequence)[position] == capability_id
                                                      : contains(*sequence, capability_id);
    if (!in_order) {
      return std::unexpected(ChatTurnError::make(
          "turn_explicit_tag_execution_order_invalid", "tool_proposal", turn_id,
          "the bounded explicit-tag plan attempted an out-of-order or unselected capability"));
    }
  }
  const auto& decision = inputs.execution.decision;
  for (const auto& proposed : decision.proposed_capabilities) {
    if (proposed.capability_id == capability_id) return proposed.goal_id;
  }
  if (!decision.normalized_goals.empty()) return decision.normalized_goals.front().goal_id;
  return std::unexpected(
      answers::tool_proposal_error(ToolProposalError::invalid_arguments(), turn_id));
}

}  // namespace

std::expected<AutonomousStepResult, ChatTurnError> execute_autonomous_step(
    AutonomousStepExecutionInputs& inputs, tool_proposals::CapabilityToolProposal proposal,
    std::size_t) {
  auto& turn = inputs.turn;
  auto& slots = turn.slots;
  const std::string capability_id = proposal.capability_id;
  const std::uint64_t proposal_number = inputs.first_proposal_number + inputs.explicit_tag_position;
  auto goal = admitted_goal(inputs, capability_id);
  if (!goal) return std::unexpected(std::move(goal.error()));

  std::optional<tool_proposals::SchemaProjectionReconstructionReceiptV2> normalization;
  {
    auto map = lock_slot(slots.reconstruction_receipt_map, "reconstruction receipt map is available",
                         turn.turn_id);
    if (!map) return std::unexpected(std::move(map.error()));
    const auto found = (*map)->find(selection::capability_tool_proposal_digest(proposal));
    if (found != (*map)->end()) {
      normalization = std::move(found->second);
      (*map)->erase(found);
    }
  }

  auto started = std::chrono::steady_clock::now();
  auto resolved = inputs.ports.resolve(std::move(proposal), proposal_number, *goal);
  if (!resolved) {
    const auto& error = resolved.error();
    if (const auto& failure = error.resolution) {
      TaggedToolPathHarnessV1::record(turn.logger, turn.tagged, turn.turn_id,
                                      TaggedToolPathStageV1::resource_resolution, "failed",
                                      elapsed_ms(started), 0, failure->code, std::nullopt);
      launch::ActivityLogger::record_best_effort(
          turn.logger, launch::ActivityLogLevel::error, "turns.runtime",
          "turn.tool_resolution_failed",
          Json{{"turnId", turn.turn_id},
               {"capabilityId", failure->capability_id},
               {"stage", failure->stage},
               {"code", failure->code},
               {"fieldPath", failure->field_path ? Json(*failure->field_path) : Json(nullptr)},
               {"retryDisposition", failure->retry_disposition},
               {"effectDisposition", failure->effect_disposition}});
    }
    return std::unexpected(answers::tool_proposal_error(error, turn.turn_id));
  }
  TaggedToolPathHarnessV1::record(turn.logger, turn.tagged, turn.turn_id,
                                  TaggedToolPathStageV1::resource_resolution, "passed",
                                  elapsed_ms(started), 0, std::nullopt, std::nullopt);
  std::optional<execution::web::planner::ResearchPlan> research_plan;
  if (capability_id == kPublicResearchCapability) {
    auto admitted = admit_public_research(turn, resolved->arguments.value);
    if (!admitted) return std::unexpected(std::move(admitted.error()));
    research_plan = std::move(*admitted);
  }

  started = std::chrono::steady_clock::now();
  auto executed = inputs.ports.execute(std::move(*resolved));
  if (!executed) return std::unexpected(std::move(executed.error()));
  for (const auto stage : {TaggedToolPathStageV1::native_execution,
                           TaggedToolPathStageV1::postcondition}) {
    TaggedToolPathHarnessV1::record(turn.logger, turn.tagged, turn.turn_id, stage, "passed",
                                    elapsed_ms(started), 0, std::nullopt, std::nullopt);
  }
  const auto& receipt = executed->receipt;
  const bool success = receipt.status == execution::receipts::NativeReceiptStatus::success;
  std::optional<Json> projection;
  if (executed->native_result) {
    const runtime::ProductEvidenceProjections projections;
    projection = answers::project_tool_result_for_content_model_with_context(
        capability_id, *executed->native_result, projections);
  }

  if (success) {
    if (research_plan) {
      auto adjudicated = bind_public_research_evidence(turn, *research_plan, projection);
      if (!adjudicated) return std::unexpected(std::move(adjudicated.error()));
      projection = std::move(*adjudicated);
    }
    if (auto recorded = inputs.ports.record_verified_effects(receipt); !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
    if (is_office_export(capability_id)) {
      auto slot = lock_slot(slots.delivery_receipt, "delivery receipt slot is available",
                            turn.turn_id);
      if (!slot) return std::unexpected(std::move(slot.error()));
      if (!**slot) {
        auto complete = DeliverableReductionReceiptV1::create(
            capability_id, DeliveryTierV1::complete, {}, std::nullopt, std::nullopt);
        if (!complete) {
          return std::unexpected(ChatTurnError::make("turn_delivery_receipt_invalid",
                                                     "persistence", turn.turn_id,
                                                     complete.error()));
        }
        **slot = std::move(*complete);
      }
    }
    auto completed = lock_slot(slots.completed_capabilities,
                               "completed capability set is available", turn.turn_id);
    if (!completed) return std::unexpected(std::move(completed.error()));
    (*completed)->insert(capability_id);
  }

  if (projection) {
    auto results = lock_slot(slots.ephemeral_tool_results, "ephemeral tool result set is available",
                             turn.turn_id);
    if (!results) return std::unexpected(std::move(results.error()));
    (*results)->push_back(Json{{"capabilityId", capability_id}, {"result", *projection}});
  }
  Json delivery = nullptr;
  {
    auto slot =
        lock_slot(slots.delivery_receipt, "delivery receipt slot is available", turn.turn_id);
    if (!slot) return std::unexpected(std::move(slot.error()));
    if (**slot && (**slot)->capability_id == capability_id) {
      delivery = foundation::write_json_value(***slot);
    }
  }

  Json message = Json::object();
  message["role"] = "tool";
  message["capabilityId"] = capability_id;
  message["receiptId"] = receipt.receipt_id;
  message["executionLocus"] = "trusted_local_broker";
  message["nativeExecutorId"] = receipt.native_executor_id ? Json(*receipt.native_executor_id)
                                                           : Json(nullptr);
  message["resourceResolverId"] =
      receipt.resource_resolver_id ? Json(*receipt.resource_resolver_id) : Json(nullptr);
  message["status"] = foundation::enum_text(receipt.status);
  message["result"] = projection ? *projection : Json(nullptr);
  message["diagnosticFailure"] =
      inputs.diagnose_bound
          ? Json{{"code", receipt.failure_code ? Json(*receipt.failure_code) : Json(nullptr)},
                 {"detail", receipt.failure_detail ? Json(*receipt.failure_detail) : Json(nullptr)}}
          : Json(nullptr);
  message["structuralNormalization"] =
      normalization ? foundation::write_json_value(*normalization) : Json(nullptr);
  message["deliveryReceipt"] = std::move(delivery);
  std::string text = foundation::write_compact_json(message);
  // A memory read's records are cut from the end until the whole message fits its budget.
  if (capability_id == internal_memory::runtime::kMemoryReadCapabilityId) {
    auto bounded = internal_memory::runtime::bounded_memory_tool_message(
        text, internal_memory::runtime::kMemoryToolMessageBudget);
    if (!bounded) {
      return std::unexpected(ChatTurnError::make(
          "memory_result_projection_unavailable", "tool_loop", turn.turn_id,
          "the bounded memory result could not fit its structural envelope"));
    }
    text = std::move(*bounded);
  }
  TaggedToolPathHarnessV1::record(turn.logger, turn.tagged, turn.turn_id,
                                  TaggedToolPathStageV1::evidence_binding, "passed", 0, 0,
                                  std::nullopt, std::nullopt);

  // The stored record of a contact lookup keeps counts only; the message already built does not
  // change.
  if (capability_id == "apple.contacts.lookup" && executed->native_result) {
    const auto count = executed->native_result->find("returnedCount");
    const bool counted = count != executed->native_result->end() && count->is_number_integer() &&
                         (count->is_number_unsigned() || count->get<std::int64_t>() >= 0);
    executed->native_result = Json{{"verified", success},
                                   {"returnedCount", counted ? count->get<std::uint64_t>() : 0},
                                   {"bounded", true},
                                   {"privateProjection", "local_only"}};
  }
  {
    auto records = lock_slot(slots.execution_records, "execution record list is available",
                             turn.turn_id);
    if (!records) return std::unexpected(std::move(records.error()));
    (*records)->push_back(std::move(*executed));
  }
  return AutonomousStepResult{bounded_head(text, kToolMessageByteBound), success};
}

}  // namespace vask::turns::pipeline
