#include "turns/turn_failure.hpp"

#include <span>
#include <utility>

#include "foundation/digest.hpp"

namespace vask::turns {
namespace {

using enum TurnFailureCategoryV1;

struct NamedCategory {
  std::string_view name;
  TurnFailureCategoryV1 category;
};

constexpr auto kCodeCategories = std::to_array<NamedCategory>({
    {"capability_configuration_invalid", capability_configuration_invalid},
    {"tool_schema_configuration_invalid", capability_configuration_invalid},
    {"capability_unavailable", capability_not_available},
    {"required_capability_unavailable", capability_not_available},
    {"required_capability_network_unavailable", capability_not_available},
    {"required_capability_permission_unavailable", permission_not_granted},
    {"cloud_provider_unavailable", provider_unavailable},
    {"required_capability_provider_unavailable", provider_unavailable},
    {"turn_cloud_completion_failed", provider_unavailable},
    {"turn_cloud_tool_proposal_failed", provider_unavailable},
    {"turn_cloud_workflow_proposal_failed", provider_unavailable},
    {"local_model_missing", content_model_unavailable},
    {"local_model_changed", content_model_unavailable},
    {"model_arguments_invalid", model_arguments_invalid},
    {"tool_proposal_invalid_arguments", model_arguments_invalid},
    {"model_arguments_invalid_after_repair", model_repair_exhausted},
    {"tool_proposal_reauthorization_failed", model_repair_exhausted},
    {"turn_autonomous_final_response_invalid_after_repair", model_repair_exhausted},
    {"turn_compact_selection_response_invalid_after_repair", model_repair_exhausted},
    {"resource_resolution_failed", resource_resolution_failed},
    {"native_outcome_unknown", native_outcome_unknown},
    {"unknown_prior_outcome", native_outcome_unknown},
    {"apple_notes_outcome_unknown", native_outcome_unknown},
    {"reconciliation_required", reconciliation_required},
    {"unknown_prior_outcome_requires_user_review", reconciliation_required},
    {"postcondition_failed", postcondition_failed},
    {"postcondition_not_verified", postcondition_failed},
    {"postcondition_verifier_failed", postcondition_failed},
    {"native_postcondition_failed", postcondition_failed},
    {"turn_native_postcondition_failed", postcondition_failed},
    {"turn_air_gap_blocked", privacy_policy_denied},
    {"privacy_policy_denied", privacy_policy_denied},
    {"required_capability_policy_denied", privacy_policy_denied},
    {"capacity_unavailable", capacity_unavailable},
    {"local_context_capacity_unavailable", capacity_unavailable},
    {"local_completion_context_unavailable", capacity_unavailable},
});

constexpr auto kStageCategories = std::to_array<NamedCategory>({
    {"capability_configuration", capability_configuration_invalid},
    {"provider", provider_unavailable},
    {"cloud_model", provider_unavailable},
    {"tool_proposal", model_arguments_invalid},
    {"tool_arguments", model_arguments_invalid},
    {"resource_resolution", resource_resolution_failed},
    {"postcondition", postcondition_failed},
    {"capacity", capacity_unavailable},
    {"local_model_capacity", capacity_unavailable},
});

struct CategoryTraits {
  std::string_view localization_key;
  bool retry_safe;
  bool user_action_required;
};

// Indexed by the category's declaration order.
constexpr auto kTraits = std::to_array<CategoryTraits>({
    {"chat.errors.capabilityUnavailable", true, false},  // capability_configuration_invalid
    {"chat.errors.capabilityUnavailable", true, false},  // capability_not_available
    {"chat.errors.capabilityPermission", true, true},    // permission_not_granted
    {"chat.errors.capabilityProvider", true, true},      // provider_unavailable
    {"chat.errors.modelUnavailable", true, false},       // content_model_unavailable
    {"chat.errors.prompt", true, false},                 // model_arguments_invalid
    {"chat.errors.prompt", true, false},                 // model_repair_exhausted
    {"chat.errors.execution", true, false},              // resource_resolution_failed
    {"chat.errors.execution", true, false},              // native_execution_failed_before_effect
    {"chat.errors.execution", false, false},             // native_outcome_unknown
    {"chat.errors.execution", false, true},              // reconciliation_required
    {"chat.errors.execution", false, false},             // postcondition_failed
    {"chat.errors.capabilityPolicy", false, true},       // privacy_policy_denied
    {"chat.errors.local", true, true},                   // capacity_unavailable
});
static_assert(kTraits.size() == enum_texts(TurnFailureCategoryV1{}).size());

std::optional<TurnFailureCategoryV1> lookup(std::span<const NamedCategory> table,
                                            std::string_view name) {
  for (const NamedCategory& entry : table) {
    if (entry.name == name) return entry.category;
  }
  return std::nullopt;
}

const CategoryTraits& traits(TurnFailureCategoryV1 category) {
  return kTraits[std::to_underlying(category)];
}

}  // namespace

TurnFailureCategoryV1 classify_turn_failure(std::string_view code, std::string_view stage) {
  if (auto category = lookup(kCodeCategories, code)) return *category;
  if (auto category = lookup(kStageCategories, stage)) return *category;
  return native_execution_failed_before_effect;
}

std::string_view failure_localization_key(TurnFailureCategoryV1 category) {
  return traits(category).localization_key;
}

bool failure_retry_safe(TurnFailureCategoryV1 category) { return traits(category).retry_safe; }

bool failure_user_action_required(TurnFailureCategoryV1 category) {
  return traits(category).user_action_required;
}

std::string failure_correlation_id(std::string_view code, std::string_view stage,
                                   std::optional<std::string_view> turn_id,
                                   std::string_view message) {
  std::string input;
  input.reserve(code.size() + stage.size() + message.size() + 64);
  input.append(code).append("\n").append(stage).append("\n");
  if (turn_id) input.append(*turn_id);
  input.append("\n").append(message);
  return "turn_failure_" + foundation::sha256_hex(input).substr(0, 24);
}

}  // namespace vask::turns
