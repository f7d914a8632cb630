#include "turns/pipeline/autonomous_envelope_binding.hpp"

#include <utility>

#include "turns/answers/structure_repairs.hpp"
#include "turns/answers/tool_proposal_turn_error.hpp"
#include "turns/selection/requested_structure.hpp"
#include "turns/selection/autonomous_tool_step.hpp"

namespace vask::turns::pipeline {
namespace {

using foundation::Json;
using tool_proposals::SchemaProjectionReconstructionDispositionV2;
using tool_proposals::SchemaProjectionReconstructionReceiptV2;

constexpr std::string_view kExecutiveDocx = "deliverables.export_executive_docx";

struct EvidenceBindingFailure {
  std::string path;
  std::string code;
  std::string message;
};

// The evidence a source-backed Word proposal must be bound to, or why it cannot be. The binders
// of research and retrieval evidence belong to research evidence, which this build lacks: a
// document that has such evidence is refused rather than exported unbound.
std::expected<std::optional<EvidenceBindingFailure>, ChatTurnError> source_backed_document_failure(
    AutonomousTurnInputs& inputs, const tool_proposals::CapabilityToolProposal& proposal) {
  auto context = copy_slot(inputs.slots.projected_research_context,
                           "projected research context is available", inputs.turn_id);
  if (!context) return std::unexpected(std::move(context.error()));
  auto mapping = copy_slot(inputs.slots.accepted_research_mapping,
                           "accepted research mapping is available", inputs.turn_id);
  if (!mapping) return std::unexpected(std::move(mapping.error()));
  const std::string evidence_path = "$.proposals[0].arguments.evidenceContract";
  if (context->has_value() != mapping->has_value()) {
    return EvidenceBindingFailure{evidence_path, "document_evidence_authority_incomplete",
                                  "the research document evidence authority is incomplete"};
  }
  if (context->has_value()) {
    return EvidenceBindingFailure{evidence_path, "document_evidence_contract_invalid",
                                  "research document evidence binding is unavailable"};
  }
  auto authority = copy_slot(inputs.slots.compact_selection_authority,
                             "compact selection authority is available", inputs.turn_id);
  if (!authority) return std::unexpected(std::move(authority.error()));
  if (authority->has_value()) {
    return EvidenceBindingFailure{evidence_path, "document_evidence_contract_invalid",
                                  "retrieval document evidence binding is unavailable"};
  }
  if (proposal.arguments.is_object() && proposal.arguments.contains("sourceBackedDocument")) {
    return EvidenceBindingFailure{"$.proposals[0].arguments.sourceBackedDocument",
                                  "source_backed_document_evidence_authority_missing",
                                  "the source-backed document has no verified evidence authority"};
  }
  return std::optional<EvidenceBindingFailure>();
}

}  // namespace

void record_reconstruction(AutonomousTurnInputs& inputs, std::size_t step,
                           std::string_view attempt_kind,
                           const SchemaProjectionReconstructionReceiptV2& receipt) {
  answers::record_schema_projection_reconstruction_receipt(
      inputs.logger, inputs.turn_id, step, attempt_kind, receipt,
      [&](SchemaProjectionReconstructionReceiptV2 kept) {
        inputs.slots.collections.record_reconstruction_receipt(std::move(kept));
      });
}

std::expected<ToolCalls, ChatTurnError> bind_validated_envelope(
    AutonomousTurnInputs& inputs, std::size_t step,
    tool_proposals::CapabilityToolProposalEnvelope envelope, std::string_view attempt_kind,
    std::string reply_text, std::optional<SchemaProjectionReconstructionReceiptV2> reconstruction) {
  if (inputs.requested_filename || inputs.requested_structure) {
    auto bound = selection::bind_requested_office_request(envelope, inputs.requested_filename,
                                                          inputs.requested_structure);
    if (!bound) {
      if (reconstruction) {
        reconstruction->reject_after_evidence_validation(
            SchemaProjectionReconstructionDispositionV2::invalid, "model_plan_structure_mismatch",
            "$.proposals[0].arguments.requestedOfficeStructure");
        record_reconstruction(inputs, step, attempt_kind, *reconstruction);
      }
      return std::unexpected(ChatTurnError::make("turn_model_plan_structure_mismatch",
                                                 "tool_proposal", inputs.turn_id, bound.error()));
    }
  }

  for (const auto& proposal : envelope.proposals) {
    if (proposal.capability_id != kExecutiveDocx) continue;
    auto failure = source_backed_document_failure(inputs, proposal);
    if (!failure) return std::unexpected(std::move(failure.error()));
    if (!*failure) break;
    if (reconstruction) {
      reconstruction->reject_after_evidence_validation(
          SchemaProjectionReconstructionDispositionV2::invalid, (*failure)->code,
          (*failure)->path);
      record_reconstruction(inputs, step, attempt_kind, *reconstruction);
    }
    const bool nothing_done = inputs.slots.collections.completed_effects().effects.empty();
    auto receipt = DeliverableReductionReceiptV1::create(
        kExecutiveDocx,
        nothing_done ? DeliveryTierV1::explained_stop : DeliveryTierV1::salvaged, {},
        std::nullopt, (*failure)->code);
    if (!receipt) {
      return std::unexpected(ChatTurnError::make("turn_delivery_receipt_invalid", "persistence",
                                                 inputs.turn_id, receipt.error()));
    }
    return std::unexpected(ChatTurnError::make((*failure)->code, "tool_proposal", inputs.turn_id,
                                               (*failure)->message)
                               .with_delivery_receipt(std::move(*receipt)));
  }

  if (reconstruction) {
    if (auto committed = reconstruction->commit_after_evidence_validation(envelope); !committed) {
      return std::unexpected(answers::tool_proposal_error(committed.error(), inputs.turn_id));
    }
    record_reconstruction(inputs, step, attempt_kind, *reconstruction);
    using enum SchemaProjectionReconstructionDispositionV2;
    if (reconstruction->disposition == reconstructed || reconstruction->disposition == missing) {
      if (envelope.proposals.empty()) {
        return std::unexpected(ChatTurnError::make("turn_tool_proposal_missing", "tool_proposal",
                                                   inputs.turn_id,
                                                   "the reconstructed proposal envelope is empty"));
      }
      std::string digest = selection::capability_tool_proposal_digest(envelope.proposals.front());
      auto map = lock_slot(inputs.slots.reconstruction_receipt_map,
                           "reconstruction receipt map is available", inputs.turn_id);
      if (!map) return std::unexpected(std::move(map.error()));
      (**map).insert_or_assign(std::move(digest), *reconstruction);
    }
  }
  return ToolCalls{std::move(reply_text), std::move(envelope.proposals)};
}

}  // namespace vask::turns::pipeline
