// The executor and the postcondition verifier of public retrieval: one run of the single-query
// provider policy, refused unless the immutable effect binds the plan derived from the
// arguments, and a verifier that re-checks the result against the arguments, the effect and the
// coordinator's receipts.
//
// Thread safety: both hold only immutable values; any thread may call them, concurrently.
#pragma once

#include "execution/direct/native_executor.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "execution/web/provider/coordinator/provider_adapters.hpp"

namespace vask::execution::web::runtime {

class PublicRetrievalExecutor final : public direct::NativeExecutor {
 public:
  explicit PublicRetrievalExecutor(provider::ProviderAdapters adapters);

  std::string executor_id() const override;

  // {query, engine, results, sourceCount, sources, providerAttemptReceipts,
  // providerCoordinatorReceipt, providerResultRecords}; `engine` null when the coordinator
  // confirmed there are no results. Errors (outcome known): public_retrieval_effect_mismatch,
  // public_retrieval_provider_plan_invalid, public_retrieval_provider_policy_mismatch (before
  // any request), the coordinator's code, public_retrieval_provider_selection_missing,
  // public_retrieval_selected_batch_empty.
  std::expected<foundation::Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

 private:
  provider::ProviderAdapters adapters_;
};

class PublicRetrievalVerifier final : public postconditions::PostconditionVerifier {
 public:
  std::string_view verifier_id() const override;

  // {querySha256, maximumResults, providerPlanDigest, requiredSourceFields}. Errors: "public
  // retrieval query is missing", the provider plan's error text, the set's refusal.
  postconditions::PostconditionResult<postconditions::PostconditionExpectationSet> expectations(
      std::span<const routing::SemanticPostcondition> required_checks,
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

  // Never an error: anything wrong with the result is a false verdict.
  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const foundation::Json& native_result) const override;
};

}  // namespace vask::execution::web::runtime
