#include "execution/apple_apps/runtime/apple_app_executor.hpp"

#include <utility>

#include "execution/apple_apps/resolver/capability_table.hpp"
#include "execution/apple_apps/runtime/scripts/notes_creation.hpp"
#include "execution/apple_apps/runtime/scripts/operation_driver.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/receipts/native_receipt.hpp"

namespace vask::execution::apple_apps::runtime {
namespace {

using foundation::Json;

constexpr std::string_view kContactsLookup = "apple.contacts.lookup";

Json copy_or_null(const Json& result, const char* key) {
  if (!result.is_object()) return nullptr;
  const auto found = result.find(key);
  return found == result.end() ? Json(nullptr) : *found;
}

}  // namespace

std::chrono::nanoseconds operation_limit(std::string_view proposed_action_id) {
  if (proposed_action_id == kMorningBriefingMailActionId) return kBriefingMailLimit;
  return kOperationLimit;
}

std::optional<contracts::ResolvedAppleAppArguments> read_request_of(
    const Json& value, std::string_view capability_id) {
  auto request = contracts::ResolvedAppleAppArguments::from_json_value(value);
  if (!request) return std::nullopt;
  // The alternatives follow the capability table's order, so the index names the capability.
  const auto& row = resolver::kAppleAppCapabilities[request->alternative.index()];
  if (row.capability_id != capability_id) return std::nullopt;
  return std::move(*request);
}

std::expected<Json, direct::NativeExecutionFailure> AppleAppExecutor::execute(
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  auto request = read_request_of(arguments.value, spec_.capability_id);
  if (!request) return std::unexpected(failure());
  return scripts::execute_with_timeout(*request, operation_limit(effect.proposed_action_id),
                                       options_);
}

Json AppleAppExecutor::receipt_result(const Json& native_result) const {
  if (spec_.capability_id != kContactsLookup) return native_result;
  Json projection = Json::object();
  projection["verified"] = copy_or_null(native_result, "verified");
  projection["returnedCount"] = copy_or_null(native_result, "returnedCount");
  projection["bounded"] = copy_or_null(native_result, "bounded");
  projection["privateProjection"] = "local_only";
  return projection;
}

std::expected<std::optional<Json>, direct::NativeExecutionFailure>
AppleAppExecutor::replay_verified(const effects::EffectDescriptorV0& effect,
                                  const arguments::ResolvedExecutionArguments& arguments,
                                  const receipts::NativeReceipt& receipt) const {
  if (spec_.capability_id != kContactsLookup) {
    return NativeExecutor::replay_verified(effect, arguments, receipt);
  }
  auto request = read_request_of(arguments.value, spec_.capability_id);
  if (!request) return std::unexpected(failure());
  auto result = scripts::execute_with_timeout(*request, kOperationLimit, options_);
  if (!result) return std::unexpected(std::move(result.error()));
  return std::optional<Json>(std::move(*result));
}

direct::ReconciliationOutcome AppleAppExecutor::reconcile_unknown(
    const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments& arguments,
    const receipts::NativeReceipt& receipt) const {
  if (spec_.capability_id != "apple.notes.create") return direct::ReconciliationUnsupported{};
  auto request = read_request_of(arguments.value, spec_.capability_id);
  if (!request) return direct::ReconciliationError{failure()};
  return scripts::reconcile_notes_create(*request, receipt.failure_detail, options_);
}

}  // namespace vask::execution::apple_apps::runtime
