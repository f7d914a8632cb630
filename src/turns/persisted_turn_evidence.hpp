// The execution evidence stored with the assistant message of a completed turn (under the
// metadata key "turnEvidence"), its builder, the validators run before a turn is replayed or
// counted as completed, and the result of a turn that stops to ask for clarification.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/chat_records.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/turn_plan.hpp"
#include "turns/chat_turn_result.hpp"
#include "turns/delivery_contract.hpp"
#include "turns/structural_reduction.hpp"
#include "turns/turn_evidence.hpp"

namespace vask::turns {

// The evidence as stored with the assistant message: its field groups and nothing else.
struct PersistedTurnEvidence : TurnEvidence {
  friend bool operator==(const PersistedTurnEvidence&, const PersistedTurnEvidence&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return open_record("PersistedTurnEvidence",
                       TurnEvidence::json_status_fields(),
                       TurnEvidence::json_evidence_fields());
  }
};

// The pieces of a completed turn's evidence, moved into the record.
struct CompletedTurnEvidenceParts {
  routing::TurnDecision decision;
  routing::TurnPlan turn_plan;
  std::string turn_plan_digest;
  routing::facts::TrustedFactSet trusted_fact_set;
  std::string trusted_fact_set_digest;
  routing::RouterReceipt routing_receipt;
  std::optional<ContentModelReceipt> content_model_receipt;
  std::vector<execution::receipts::NativeReceipt> native_receipts;
  std::vector<execution::web::retrieval::PublicSourceEvidence> public_sources;
  std::optional<VisibleBrowserSession> visible_browser_session;
  std::optional<std::string> navigation_target;
  std::vector<StructuralReductionV1> structural_reductions;
  std::optional<DeliverableReductionReceiptV1> delivery_receipt;
};

// The evidence of a completed turn: schema version 6, status completed, plan (in its JSON form)
// and fact set present, and the explicit tag binding copied from the plan's own. Never fails.
PersistedTurnEvidence completed_with_trusted_facts(CompletedTurnEvidenceParts parts);

// The evidence's JSON object: absent optionals as null, structuralReductions left out when empty
// and deliveryReceipt when absent.
foundation::Json to_json_value(const PersistedTurnEvidence& evidence);

// Reads evidence from its object form (undeclared keys ignored) or its array form of 13 to 16
// elements. A present turn plan must read as a TurnPlan, each native receipt as a NativeReceipt;
// public sources must have a record's shape.
foundation::Result<PersistedTurnEvidence> read_persisted_turn_evidence(
    const foundation::Json& json);

// Whether the plan belongs to the decision, matches its digest and the explicit tag binding, and
// names the executor and resolver of every native receipt. A legacy record (version below 6) may
// lack both plan and digest. Failures of the plan's own checks pass on the plan's message.
ContractCheck validate_turn_plan_evidence(const PersistedTurnEvidence& evidence);

// Whether the fact set is valid and matches its digest and the decision's turn. A legacy record
// or a clarification may lack both set and digest.
ContractCheck validate_trusted_fact_evidence(const PersistedTurnEvidence& evidence);

// Whether the delivery receipt is valid and backed by a successful native receipt or a
// content-model receipt as its tier requires. No receipt is valid.
ContractCheck validate_delivery_receipt_evidence(const PersistedTurnEvidence& evidence);

// The result of a turn that stops to ask for clarification, for the stored user message. The
// message's metadata explicitTagBinding is carried when it reads as a binding. Never fails.
ChatTurnResult clarification_result(data::ChatMessageRecord user_message,
                                    routing::TurnDecision decision,
                                    routing::RouterReceipt routing_receipt);

}  // namespace vask::turns
