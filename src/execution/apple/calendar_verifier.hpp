// The postcondition verifier of the two calendar capabilities. It does not touch the calendar:
// it recomputes from the resolved record the bindings the result must carry and checks the
// result's shape against them (the store's read-back proves a created event; this proves that
// the result belongs to this call).
#pragma once

#include <string_view>

#include "execution/postconditions/postcondition_verifier.hpp"

namespace vask::execution::apple {

inline constexpr std::string_view kAppleCalendarReadVerifierId =
    "apple.calendar.read.postcondition.v1";
inline constexpr std::string_view kAppleCalendarCreateVerifierId =
    "apple.calendar.create.postcondition.v1";

class AppleCalendarVerifier final : public postconditions::PostconditionVerifier {
 public:
  AppleCalendarVerifier(std::string_view capability_id, std::string_view verifier_id)
      : capability_id_(capability_id), verifier_id_(verifier_id) {}

  std::string_view verifier_id() const override { return verifier_id_; }

  // Observed, create: {"eventBinding", "calendarBinding" (expected), "created"}; read:
  // {"windowBinding" (expected), "returnedCount" (max u64 when missing), "bounded"}; a record of
  // the other capability: {"binding": "mismatch"}, never verified. Errors:
  // "apple_calendar_verifier_arguments_invalid" for a record that cannot be read.
  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const foundation::Json& native_result) const override;

 private:
  std::string_view capability_id_;
  std::string_view verifier_id_;
};

}  // namespace vask::execution::apple
