// The postcondition verifier of every Apple-app capability. It does not look at the stores
// again: the program confirms its effect itself, and this checks that the result claims exactly
// that, for this capability, through its backend, for this very request (the binding echoed).
//
// Thread safety: holds immutable data only; any thread may call it.
#pragma once

#include "execution/apple_apps/runtime/apple_app_spec.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"

namespace vask::execution::apple_apps::runtime {

class AppleAppVerifier final : public postconditions::PostconditionVerifier {
 public:
  explicit AppleAppVerifier(AppleAppSpec spec) : spec_(std::move(spec)) {}

  std::string_view verifier_id() const override { return spec_.verifier_id; }

  // Observed: {"nativeVerified", "bindingVerified", "capability"}; passes when the capability,
  // the record's operation, the backend, "verified": true and (for writes) the binding agree.
  // Error: "apple_verifier_arguments_invalid" for a record that does not read back.
  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const foundation::Json& native_result) const override;

 private:
  AppleAppSpec spec_;
};

}  // namespace vask::execution::apple_apps::runtime
