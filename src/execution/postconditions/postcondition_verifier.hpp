// The interface every capability's postcondition verifier implements. The verifier states its
// expectations before the call runs and reports what it observed after; the executor calls it
// outside the journal lock, so one verifier object may serve several calls at once.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/postconditions/expectation_set.hpp"
#include "execution/postconditions/postcondition_evidence.hpp"
#include "execution/postconditions/postcondition_result.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/json.hpp"
#include "routing/turn_plan.hpp"

namespace vask::execution::postconditions {

// How a verified receipt of an earlier expectation format stands once migrated.
struct LegacyReceiptRebinding {
  PostconditionExpectationSet expectations;  // the set the migrated receipt stands under
  foundation::Json restated_native_result;   // the recorded native result in the present form
};

class PostconditionVerifier {
 public:
  virtual ~PostconditionVerifier() = default;

  // The verifier's id, fixed for the object; equals the capability descriptor's postcondition
  // verifier id and is a bounded label of 256 bytes.
  virtual std::string_view verifier_id() const = 0;

  // What the verifier will check for the call. The default binds the verifier, the effect's
  // capability id, the required checks and an `expected` object holding exactly "operation" (the
  // effect's operation) and "resolvedArgumentsSha256" (the arguments' digest). Errors: the
  // arguments' digest error message, or PostconditionExpectationSet::make's text.
  virtual PostconditionResult<PostconditionExpectationSet> expectations(
      std::span<const routing::SemanticPostcondition> required_checks,
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const;

  // Inspects the outcome the executor returned (`native_result`) and reports what it observed.
  // A report whose `verified` is false is no error. Must not throw.
  virtual PostconditionResult<PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const foundation::Json& native_result) const = 0;

  // Re-accepts a verified receipt written under an earlier expectation format by returning the
  // set it stands under once migrated, or nothing when it cannot. The default returns nothing
  // for every receipt.
  virtual PostconditionResult<std::optional<LegacyReceiptRebinding>>
  normalize_legacy_verified_receipt(const PostconditionExpectationSet& current,
                                    const effects::EffectDescriptorV0& effect,
                                    const arguments::ResolvedExecutionArguments& arguments,
                                    const receipts::NativeReceipt& receipt) const;
};

}  // namespace vask::execution::postconditions
