// The classification of a failed turn: a closed set of failure categories derived from the
// failure code and stage, the localisation key and the two flags each category implies, and the
// correlation identifier that names one failure described in the same words.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/record_enum.hpp"

namespace vask::turns {

enum class TurnFailureCategoryV1 {
  capability_configuration_invalid,
  capability_not_available,
  permission_not_granted,
  provider_unavailable,
  content_model_unavailable,
  model_arguments_invalid,
  model_repair_exhausted,
  resource_resolution_failed,
  native_execution_failed_before_effect,
  native_outcome_unknown,
  reconciliation_required,
  postcondition_failed,
  privacy_policy_denied,
  capacity_unavailable,
};

constexpr auto enum_texts(TurnFailureCategoryV1) {
  using enum TurnFailureCategoryV1;
  return std::to_array<foundation::EnumText<TurnFailureCategoryV1>>({
      {capability_configuration_invalid, "capability_configuration_invalid"},
      {capability_not_available, "capability_not_available"},
      {permission_not_granted, "permission_not_granted"},
      {provider_unavailable, "provider_unavailable"},
      {content_model_unavailable, "content_model_unavailable"},
      {model_arguments_invalid, "model_arguments_invalid"},
      {model_repair_exhausted, "model_repair_exhausted"},
      {resource_resolution_failed, "resource_resolution_failed"},
      {native_execution_failed_before_effect, "native_execution_failed_before_effect"},
      {native_outcome_unknown, "native_outcome_unknown"},
      {reconciliation_required, "reconciliation_required"},
      {postcondition_failed, "postcondition_failed"},
      {privacy_policy_denied, "privacy_policy_denied"},
      {capacity_unavailable, "capacity_unavailable"},
  });
}

// The category of a failure: a known code decides (exact, case-sensitive match), else a known
// stage, else native_execution_failed_before_effect. Never fails.
TurnFailureCategoryV1 classify_turn_failure(std::string_view code, std::string_view stage);

// The interface's localisation key for the category, e.g. "chat.errors.execution".
std::string_view failure_localization_key(TurnFailureCategoryV1 category);

// Whether a turn that failed in this category may be run again without double effects.
bool failure_retry_safe(TurnFailureCategoryV1 category);

// Whether the user must act (grant, connect, review, free capacity) before a retry can succeed.
bool failure_user_action_required(TurnFailureCategoryV1 category);

// "turn_failure_" followed by the first 24 hexadecimal digits of the SHA-256 of code, stage, turn
// id (empty when absent) and message joined by line feeds. 37 characters.
std::string failure_correlation_id(std::string_view code, std::string_view stage,
                                   std::optional<std::string_view> turn_id,
                                   std::string_view message);

}  // namespace vask::turns
