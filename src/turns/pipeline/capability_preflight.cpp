#include "turns/pipeline/capability_preflight.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "foundation/digest.hpp"
#include "foundation/record_enum.hpp"

namespace vask::turns::pipeline {
namespace {

using launch::ActivityLogger;
using launch::ActivityLogLevel;
using routing::CapabilityAvailabilityRecord;
using routing::CapabilityAvailabilityState;
using routing::CapabilityRemediation;

constexpr std::string_view kComponent = "turns.runtime";
constexpr std::string_view kStage = "capability_preflight";

ChatTurnError refusal(std::string_view code, std::string_view turn_id, std::string_view message,
                      CapabilityRemediation remediation) {
  ChatTurnError error = ChatTurnError::make(code, kStage, turn_id, message);
  error.user_action_required = true;
  // Both enums list the same five actions in the same order.
  error.remediation =
      ChatTurnRemediation{static_cast<ChatTurnRemediationAction>(static_cast<int>(remediation))};
  return error;
}

bool usable(CapabilityAvailabilityState state) {
  return state == CapabilityAvailabilityState::ready ||
         state == CapabilityAvailabilityState::not_required;
}

bool usable(const CapabilityAvailabilityRecord& record) {
  return usable(record.manifest_registration) && usable(record.resource_resolver) &&
         usable(record.native_executor) && usable(record.permission) &&
         usable(record.provider) && usable(record.network) && usable(record.policy);
}

foundation::Json capability_fields(const CapabilityAvailabilityRecord& record,
                                   const std::string& turn_digest,
                                   const std::string& availability_digest) {
  using foundation::enum_text;
  foundation::Json fields = foundation::Json::object();
  fields["turnDigest"] = turn_digest;
  fields["capabilityId"] = record.capability_id;
  fields["availabilityDigest"] = availability_digest;
  fields["stage"] = kStage;
  fields["available"] = usable(record);
  fields["manifestRegistration"] = enum_text(record.manifest_registration);
  fields["resourceResolver"] = enum_text(record.resource_resolver);
  fields["nativeExecutor"] = enum_text(record.native_executor);
  fields["permission"] = enum_text(record.permission);
  fields["provider"] = enum_text(record.provider);
  fields["network"] = enum_text(record.network);
  fields["policy"] = enum_text(record.policy);
  fields["failureCode"] =
      record.failure_code ? foundation::Json(*record.failure_code) : foundation::Json(nullptr);
  fields["safeRemediation"] = record.safe_remediation
                                  ? foundation::Json(enum_text(*record.safe_remediation))
                                  : foundation::Json(nullptr);
  return fields;
}

struct ProviderVerdict {
  std::string_view code;
  CapabilityRemediation remediation;
};

// Why the cloud content provider cannot answer; none when it can.
std::optional<ProviderVerdict> content_provider_refusal(const routing::TurnPlan& plan) {
  const bool any_provider = std::ranges::any_of(plan.provider_availability,
                                                [](const auto& entry) { return entry.second; });
  if (!any_provider) {
    return ProviderVerdict{"required_capability_provider_unavailable",
                           CapabilityRemediation::connect_provider};
  }
  switch (plan.network_policy) {
    case routing::TurnNetworkPolicy::unavailable:
      return ProviderVerdict{"required_capability_network_unavailable",
                             CapabilityRemediation::check_network};
    case routing::TurnNetworkPolicy::blocked_air_gap:
      return ProviderVerdict{"required_capability_policy_denied",
                             CapabilityRemediation::disable_air_gap};
    case routing::TurnNetworkPolicy::available:
      break;
  }
  return std::nullopt;
}

std::uint64_t unix_ms(const foundation::Clock& clock) {
  const std::int64_t now = clock.now_unix_ms();
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

}  // namespace

std::expected<void, ChatTurnError> preflight_required_capabilities(
    const std::shared_ptr<launch::ActivityLogger>& logger, const routing::TurnPlan& plan,
    std::string_view turn_id, const foundation::Clock& clock) {
  const auto& snapshot = plan.capability_availability;
  if (auto valid = snapshot.validate_for(plan.required_capability_ids, unix_ms(clock)); !valid) {
    return std::unexpected(refusal("required_capability_unavailable", turn_id,
                                   valid.error().message,
                                   CapabilityRemediation::restart_application));
  }
  auto availability_digest = snapshot.digest();
  if (!availability_digest) {
    return std::unexpected(refusal("required_capability_evidence_unavailable", turn_id,
                                   availability_digest.error().message,
                                   CapabilityRemediation::restart_application));
  }
  const std::string turn_digest = foundation::sha256_hex(turn_id);
  const auto record_event = [&](std::string_view event,
                                foundation::Json fields) -> std::expected<void, ChatTurnError> {
    auto recorded = ActivityLogger::record(logger, ActivityLogLevel::info, kComponent, event,
                                           std::move(fields));
    if (recorded) return {};
    return std::unexpected(refusal("required_capability_evidence_unavailable", turn_id,
                                   recorded.error().message,
                                   CapabilityRemediation::restart_application));
  };
  // Every record is logged before any is judged.
  for (const auto& [id, record] : snapshot.records) {
    if (auto recorded = record_event("turn.capability_preflight",
                                     capability_fields(record, turn_digest, *availability_digest));
        !recorded) {
      return recorded;
    }
  }
  for (const auto& [id, record] : snapshot.records) {
    if (usable(record)) continue;
    return std::unexpected(refusal(
        record.failure_code.value_or("required_capability_unavailable"), turn_id,
        "a required capability is unavailable; no proposal or effect was started",
        record.safe_remediation.value_or(CapabilityRemediation::restart_application)));
  }
  if (plan.content_model_target != routing::ContentModelTarget::configured_cloud) return {};
  const auto verdict = content_provider_refusal(plan);
  foundation::Json fields = foundation::Json::object();
  fields["turnDigest"] = turn_digest;
  fields["availabilityDigest"] = *availability_digest;
  fields["stage"] = kStage;
  fields["target"] = "configured_cloud";
  fields["available"] = !verdict;
  fields["failureCode"] = verdict ? foundation::Json(verdict->code) : foundation::Json(nullptr);
  if (auto recorded = record_event("turn.content_model_preflight", std::move(fields)); !recorded) {
    return recorded;
  }
  if (!verdict) return {};
  return std::unexpected(
      refusal(verdict->code, turn_id,
              "the configured content provider is unavailable; no proposal or effect was started",
              verdict->remediation));
}

}  // namespace vask::turns::pipeline
