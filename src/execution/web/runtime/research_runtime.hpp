// The executor and the postcondition verifier of public research. The executor trusts nothing
// resolution produced: it reads the plan back, validates it, derives the provider plan again and
// runs the coordinator only when the immutable effect binds that plan. The verifier re-checks an
// output from its JSON alone, so a stored receipt can be verified again later.
//
// Thread safety: both hold only immutable values; any thread may call them, concurrently.
#pragma once

#include <memory>

#include "execution/direct/native_executor.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "execution/web/provider/coordinator/provider_adapters.hpp"
#include "foundation/clock.hpp"

namespace vask::execution::web::runtime {

class PublicResearchExecutor final : public direct::NativeExecutor {
 public:
  // `adapters` reach the providers; `clock` gives today for the plan's rules.
  PublicResearchExecutor(provider::ProviderAdapters adapters,
                         std::shared_ptr<const foundation::Clock> clock);

  std::string executor_id() const override;

  // Blocks for the coordinator's whole run. Errors (outcome known):
  // public_research_effect_mismatch, public_research_plan_missing, public_research_plan_invalid,
  // public_research_provider_plan_invalid, public_research_provider_policy_mismatch (before any
  // request), the coordinator's code (message: diagnostic and receipts as JSON),
  // public_research_provider_receipt_invalid, the projection's codes,
  // public_research_result_invalid.
  std::expected<foundation::Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

 private:
  provider::ProviderAdapters adapters_;
  std::shared_ptr<const foundation::Clock> clock_;
};

class PublicResearchVerifier final : public postconditions::PostconditionVerifier {
 public:
  explicit PublicResearchVerifier(std::shared_ptr<const foundation::Clock> clock);

  std::string_view verifier_id() const override;

  // {planId, propositionIds, providerPlanDigest, requiredChecks}. Errors: "public research plan
  // is missing", the plan reader's text, the plan error's text, the provider policy error.
  postconditions::PostconditionResult<postconditions::PostconditionExpectationSet> expectations(
      std::span<const routing::SemanticPostcondition> required_checks,
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

  // Errors only for a missing or unreadable plan; anything wrong with the result is evidence
  // with `verified` false.
  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const foundation::Json& native_result) const override;

 private:
  std::shared_ptr<const foundation::Clock> clock_;
};

}  // namespace vask::execution::web::runtime
