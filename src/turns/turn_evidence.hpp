// The evidence every turn record carries about how its turn ran: the record's version and status,
// then the routing decision, the accepted plan, the trusted facts and the receipts that back the
// answer. The turn result and the persisted evidence derive from TurnEvidence and splice its two
// field groups into their own field lists. The turn plan is carried in its own JSON form (its
// reader checks it); public sources are carried as JSON values until their owner's record exists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "explicit_tags/explicit_tags.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "routing/contracts.hpp"
#include "routing/facts/trusted_fact_set.hpp"
#include "routing/routed_turn.hpp"
#include "turns/delivery_contract.hpp"
#include "turns/structural_reduction.hpp"
#include "visible_browser/visible_browser_session.hpp"

namespace vask::turns {

// The schema version of every turn result and evidence record this system builds.
inline constexpr std::uint16_t kTurnRecordSchemaVersion = 6;

enum class ChatTurnStatus { completed, clarification_required };

constexpr auto enum_texts(ChatTurnStatus) {
  using enum ChatTurnStatus;
  return std::to_array<foundation::EnumText<ChatTurnStatus>>(
      {{completed, "completed"}, {clarification_required, "clarification_required"}});
}

enum class ContentModelKind { local, cloud };

constexpr auto enum_texts(ContentModelKind) {
  using enum ContentModelKind;
  return std::to_array<foundation::EnumText<ContentModelKind>>(
      {{local, "local"}, {cloud, "cloud"}});
}

// Which content model produced the turn's answer, with that call's completion receipt.
struct ContentModelReceipt {
  ContentModelKind kind = ContentModelKind::local;
  std::optional<std::string> provider_id;  // absent for the local model
  std::string model_id;
  foundation::Json receipt;  // any value, null included; the key must be present

  friend bool operator==(const ContentModelReceipt&, const ContentModelReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ContentModelReceipt;
    return open_record("ContentModelReceipt",
                       required(&T::kind, "kind"),
                       optional(&T::provider_id, "providerId"),
                       required(&T::model_id, "modelId"),
                       required(&T::receipt, "receipt"));
  }
};

// The state of the in-app browser session a turn used.
using VisibleBrowserSession = visible_browser::VisibleBrowserSession;

struct TurnEvidence {
  std::uint16_t schema_version = kTurnRecordSchemaVersion;  // below 6: a legacy record
  ChatTurnStatus status = ChatTurnStatus::completed;
  routing::TurnDecision decision;
  std::optional<foundation::Json> turn_plan;  // a TurnPlan in its own JSON form
  std::optional<std::string> turn_plan_digest;
  std::optional<routing::facts::TrustedFactSet> trusted_fact_set;
  std::optional<std::string> trusted_fact_set_digest;
  routing::RouterReceipt routing_receipt;
  std::optional<ContentModelReceipt> content_model_receipt;
  std::vector<execution::receipts::NativeReceipt> native_receipts;
  std::vector<execution::web::retrieval::PublicSourceEvidence> public_sources;
  std::optional<VisibleBrowserSession> visible_browser_session;
  std::optional<std::string> navigation_target;
  std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding;
  std::vector<StructuralReductionV1> structural_reductions;
  std::optional<DeliverableReductionReceiptV1> delivery_receipt;

  friend bool operator==(const TurnEvidence&, const TurnEvidence&) = default;

  // schemaVersion and status.
  static constexpr auto json_status_fields() {
    using namespace foundation::record_fields;
    using T = TurnEvidence;
    return field_group(required(&T::schema_version, "schemaVersion"),
                       required(&T::status, "status"));
  }

  // decision through deliveryReceipt; structuralReductions is left out when empty and
  // deliveryReceipt when absent.
  static constexpr auto json_evidence_fields() {
    using namespace foundation::record_fields;
    using T = TurnEvidence;
    return field_group(
        required(&T::decision, "decision"),
        optional(&T::turn_plan, "turnPlan").position_may_be_missing(),
        optional(&T::turn_plan_digest, "turnPlanDigest").position_may_be_missing(),
        optional(&T::trusted_fact_set, "trustedFactSet").position_may_be_missing(),
        optional(&T::trusted_fact_set_digest, "trustedFactSetDigest").position_may_be_missing(),
        required(&T::routing_receipt, "routingReceipt"),
        optional(&T::content_model_receipt, "contentModelReceipt"),
        required(&T::native_receipts, "nativeReceipts"),
        defaulted(&T::public_sources, "publicSources"),
        optional(&T::visible_browser_session, "visibleBrowserSession").position_may_be_missing(),
        optional(&T::navigation_target, "navigationTarget"),
        optional(&T::explicit_tag_binding, "explicitTagBinding").position_may_be_missing(),
        defaulted(&T::structural_reductions, "structuralReductions").omit_when_empty(),
        optional(&T::delivery_receipt, "deliveryReceipt")
            .position_may_be_missing()
            .omit_when_absent());
  }
};

}  // namespace vask::turns
