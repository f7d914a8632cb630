// What the three operations of the autonomous loop share for one turn: one value per slot, each
// behind its own lock, locked only for one short read or write and never across a model call.
// The pipeline creates the slots before the loop and reads them back after it.
//
// Thread safety: every slot may be locked from any thread; a slot whose lock broke (an exception
// escaped while it was held) answers its fault text through `lock_slot`.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/guarded_mutex.hpp"
#include "foundation/json.hpp"
#include "routing/facts/presented_selection.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/delivery_contract.hpp"
#include "turns/pipeline/proposal_execution.hpp"
#include "turns/research/research_evidence_repair_state.hpp"
#include "turns/runtime/turn_collections.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"
#include "turns/tool_proposals/transport_envelope_normalization_receipt.hpp"

namespace vask::turns::pipeline {

template <class T>
using Slot = foundation::GuardedMutex<T>;

struct AutonomousTurnSlots {
  // Requires: `collections` outlives the slots (the turn's completed effects and reconstruction
  // receipts, shared with native execution).
  explicit AutonomousTurnSlots(runtime::TurnCollections& turn_collections)
      : collections(turn_collections) {}

  runtime::TurnCollections& collections;
  // The structured-output diagnostics of every model call of the loop, in call order.
  Slot<std::vector<foundation::Json>> model_receipts;
  Slot<std::vector<tool_proposals::TransportEnvelopeNormalizationReceiptV1>>
      transport_normalization_receipts;
  // {capabilityId, result} of every tool call that returned a result.
  Slot<std::vector<foundation::Json>> ephemeral_tool_results;
  Slot<std::optional<DeliverableReductionReceiptV1>> delivery_receipt;
  Slot<std::set<std::string>> completed_capabilities;
  // The research evidence values are kept as the JSON their owner writes.
  Slot<std::optional<foundation::Json>> projected_research_context;
  Slot<std::optional<foundation::Json>> accepted_research_mapping;
  Slot<runtime::ResearchEvidenceRepairState> research_repair_state;
  Slot<std::optional<foundation::Json>> compact_selection_authority;
  Slot<bool> compact_search_refinement_used;
  Slot<std::optional<routing::facts::TrustedPresentedSelection>> accepted_presented_selection;
  Slot<std::optional<answers::ResponseShapeEvidenceV1>> response_shape_evidence;
  Slot<std::vector<std::string>> answer_suggestions;
  Slot<std::optional<std::string>> response_shape_text;
  Slot<bool> tool_proposal_repair_used;
  // Keyed by the digest of the first proposal of a reconstructed envelope.
  Slot<std::map<std::string, tool_proposals::SchemaProjectionReconstructionReceiptV2>>
      reconstruction_receipt_map;
  // The receipt and result of every tool call that ran, committed with the turn.
  Slot<std::vector<ExecutedToolProposal>> execution_records;
};

// The guard of `slot`, or "turn_runtime_unavailable" at stage "tool_loop" with the slot's fault
// text (e.g. "model receipt set is available") when its lock broke.
template <class T>
std::expected<typename Slot<T>::Guard, ChatTurnError> lock_slot(Slot<T>& slot,
                                                                 std::string_view fault_text,
                                                                 std::string_view turn_id) {
  auto guard = slot.lock();
  if (!guard) {
    return std::unexpected(
        ChatTurnError::make("turn_runtime_unavailable", "tool_loop", turn_id, fault_text));
  }
  return std::move(*guard);
}

// A copy of the value in `slot`; the errors of lock_slot.
template <class T>
std::expected<T, ChatTurnError> copy_slot(Slot<T>& slot, std::string_view fault_text,
                                          std::string_view turn_id) {
  auto guard = lock_slot(slot, fault_text, turn_id);
  if (!guard) return std::unexpected(std::move(guard.error()));
  return **guard;
}

}  // namespace vask::turns::pipeline
