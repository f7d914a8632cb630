// The coded error of a chat turn that ends without a result. Its creator supplies the failure
// code, the stage, the turn id when known and an English diagnostic; the category, the flags,
// the localisation keys and the correlation id follow from them. It is written as JSON for the
// interface and never read back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "turns/completed_effects.hpp"
#include "turns/delivery_contract.hpp"
#include "turns/structural_reduction.hpp"
#include "turns/turn_failure.hpp"

namespace vask::turns {

enum class ChatTurnRemediationAction {
  restart_application,
  review_macos_permission,
  connect_provider,
  check_network,
  disable_air_gap,
};

constexpr auto enum_texts(ChatTurnRemediationAction) {
  using enum ChatTurnRemediationAction;
  return std::to_array<foundation::EnumText<ChatTurnRemediationAction>>(
      {{restart_application, "restart_application"},
       {review_macos_permission, "review_macos_permission"},
       {connect_provider, "connect_provider"},
       {check_network, "check_network"},
       {disable_air_gap, "disable_air_gap"}});
}

// A suggested user action. No error made today carries one.
struct ChatTurnRemediation {
  ChatTurnRemediationAction action = ChatTurnRemediationAction::restart_application;

  friend bool operator==(const ChatTurnRemediation&, const ChatTurnRemediation&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("ChatTurnRemediation",
                         required(&ChatTurnRemediation::action, "action"));
  }
};

struct ChatTurnError {
  std::string code;   // stable snake_case, e.g. "turn_already_active"
  std::string stage;  // where it arose, e.g. "queue", "preflight", "persistence"
  TurnFailureCategoryV1 category = TurnFailureCategoryV1::native_execution_failed_before_effect;
  bool retry_safe = true;  // cleared for good once completed effects are attached
  bool user_action_required = false;
  std::string title_key;
  std::string remediation_key;
  std::string correlation_id;
  std::optional<std::string> turn_id;
  std::string diagnostic;
  std::optional<ChatTurnRemediation> remediation;
  std::optional<CompletedEffectSetV1> completed_effects;
  std::vector<StructuralReductionV1> structural_reductions;
  std::optional<DeliverableReductionReceiptV1> delivery_receipt;

  friend bool operator==(const ChatTurnError&, const ChatTurnError&) = default;

  // Builds the error; any code and stage are accepted and classified. Never fails.
  static ChatTurnError make(std::string_view code, std::string_view stage,
                            std::optional<std::string_view> turn_id, std::string_view message);

  // Merges `effects` in: effects whose receipt id is already held are dropped, the rest appended
  // in order; the schema version becomes the larger of the two. A non-empty `effects` clears
  // retry_safe even when every effect was a duplicate; an empty one changes nothing.
  ChatTurnError with_completed_effects(const CompletedEffectSetV1& effects) &&;

  // Appends the reductions whose (receiptSha256, kind) pair is not yet held, in order.
  ChatTurnError with_structural_reductions(const std::vector<StructuralReductionV1>& reductions) &&;

  // Sets the delivery receipt, replacing any earlier one.
  ChatTurnError with_delivery_receipt(DeliverableReductionReceiptV1 receipt) &&;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ChatTurnError;
    return open_record("ChatTurnError",
                       required(&T::code, "code"),
                       required(&T::stage, "stage"),
                       required(&T::category, "category"),
                       required(&T::retry_safe, "retrySafe"),
                       required(&T::user_action_required, "userActionRequired"),
                       required(&T::title_key, "titleKey"),
                       required(&T::remediation_key, "remediationKey"),
                       required(&T::correlation_id, "correlationId"),
                       optional(&T::turn_id, "turnId").omit_when_absent(),
                       required(&T::diagnostic, "diagnostic"),
                       optional(&T::remediation, "remediation").omit_when_absent(),
                       optional(&T::completed_effects, "completedEffects").omit_when_absent(),
                       defaulted(&T::structural_reductions, "structuralReductions")
                           .omit_when_empty(),
                       optional(&T::delivery_receipt, "deliveryReceipt").omit_when_absent());
  }
};

// The error's JSON object, keys in declared order, absent members left out.
foundation::Json to_json_value(const ChatTurnError& error);

}  // namespace vask::turns
