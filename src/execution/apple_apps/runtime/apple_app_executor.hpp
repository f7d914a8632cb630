// The native executor of every Apple-app capability: it reads the resolved request back, refuses
// one of another capability's kind, picks the time limit and runs the request through the
// operation driver. A contacts lookup receipt keeps a projection without contact data, so its
// replay looks the contacts up again.
//
// Thread safety: holds immutable data only; the framework may call it from several threads.
#pragma once

#include <chrono>
#include <optional>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/runtime/apple_app_spec.hpp"
#include "execution/apple_apps/runtime/scripts/automation_options.hpp"
#include "execution/direct/native_executor.hpp"

namespace vask::execution::apple_apps::runtime {

using scripts::AppleAutomationOptions;
using scripts::host_automation_options;

inline constexpr std::string_view kMorningBriefingMailActionId = "morning-briefing-mail";
inline constexpr std::chrono::milliseconds kBriefingMailLimit{400};
inline constexpr std::chrono::seconds kOperationLimit{30};

// The limit of one call: 400 ms for the briefing's mail read (exact identifier), else 30 s.
std::chrono::nanoseconds operation_limit(std::string_view proposed_action_id);

// The request stored in `value` when it reads back and names `capability_id`'s operation;
// otherwise nothing.
std::optional<contracts::ResolvedAppleAppArguments> read_request_of(
    const foundation::Json& value, std::string_view capability_id);

class AppleAppExecutor final : public direct::NativeExecutor {
 public:
  AppleAppExecutor(AppleAppSpec spec, AppleAutomationOptions options)
      : spec_(std::move(spec)), options_(std::move(options)) {}

  std::string executor_id() const override { return std::string(spec_.executor_id); }

  // Errors: "apple_arguments_invalid" (flag false) for a record that does not read or belongs
  // to another capability; otherwise the driver's failure unchanged.
  std::expected<foundation::Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

  // A contacts lookup keeps {"verified", "returnedCount", "bounded", "privateProjection"}; every
  // other capability its result unchanged.
  foundation::Json receipt_result(const foundation::Json& native_result) const override;

  // A contacts lookup runs again (30 s); every other capability returns the stored result.
  std::expected<std::optional<foundation::Json>, direct::NativeExecutionFailure> replay_verified(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const receipts::NativeReceipt& receipt) const override;

  // A notes creation is settled by looking the note up from the receipt's evidence
  // (notes_creation.hpp); its record not reading back as a notes creation is refused with
  // "apple_arguments_invalid". Undecided for every other capability.
  direct::ReconciliationOutcome reconcile_unknown(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const receipts::NativeReceipt& receipt) const override;

 private:
  AppleAppSpec spec_;
  AppleAutomationOptions options_;
};

}  // namespace vask::execution::apple_apps::runtime
