// The capabilities "document.project.compare_contract_clauses" (exactly two documents, clause
// redline) and "document.project.generate_vendor_comparison_matrix" (two to five documents and
// the model's metrics). The project is the trusted binding of the turn's chat session; the model
// names document ids only. Resolution pins each selected document's content and metadata
// digests; the executor and the verifier load the documents again and refuse any that moved on.
//
// Thread safety: executors and verifiers hold only their store handle and capability id; every
// store call opens its own connection.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/store/data_store.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/documents/comparison/comparison_requests.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/effects/proposal_effect_context.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "foundation/json.hpp"

namespace vask::execution::documents::comparison {

// Origin turn id, proposed action id and idempotency key, kept untrimmed.
class DocumentComparisonEffectContext : public effects::ProposalEffectContext {
 public:
  // Errors: "document_comparison_effect_context_invalid" unless each is non-blank after
  // trimming, at most 512 bytes and free of control characters.
  static std::expected<DocumentComparisonEffectContext, std::string> create(
      std::string origin_turn_id, std::string proposed_action_id, std::string idempotency_key);

 private:
  explicit DocumentComparisonEffectContext(effects::ProposalEffectContext checked)
      : effects::ProposalEffectContext(std::move(checked)) {}
};

struct ResolvedDocumentComparisonCall {
  effects::EffectDescriptorV0 effect;
  arguments::ResolvedExecutionArguments arguments;
};

// Reads the model's arguments of either capability into a request and resolves it. Errors
// (texts): "document_comparison_capability_unavailable" for another id (before reading),
// kComparisonArgumentsInvalid for unreadable arguments, else those of
// resolve_project_document_comparison.
std::expected<ResolvedDocumentComparisonCall, std::string> resolve_document_comparison_capability(
    const data::store::DataStore& store, const DocumentComparisonEffectContext& context,
    std::string_view capability_id, std::string_view project_id, const foundation::Json& arguments);

// Errors (texts), in order: kComparisonArgumentsInvalid (before the store is touched),
// "document_comparison_capability_unavailable", the store error's code when the documents cannot
// be loaded, or a resolved-arguments error's text.
std::expected<ResolvedDocumentComparisonCall, std::string> resolve_project_document_comparison(
    const data::store::DataStore& store, const DocumentComparisonEffectContext& context,
    std::string_view capability_id, std::string_view project_id,
    const ProjectDocumentComparisonRequest& request);

struct ComparisonCapability;

// Executes one of the two capabilities: checks that the effect is its own, loads the pinned
// documents again and compares them. Failures (outcome known): "..._capability_mismatch",
// kComparisonArgumentsInvalid, those of verified_sources, "document_comparison_failed".
class DocumentComparisonExecutor final : public direct::NativeExecutor {
 public:
  DocumentComparisonExecutor(std::optional<data::store::DataStore> store,
                             std::string_view capability_id);

  std::string executor_id() const override;
  std::expected<foundation::Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

 private:
  std::optional<data::store::DataStore> store_;
  const ComparisonCapability* capability_;
};

// Verifies a comparison result against the pinned documents and its own digest; a mismatch is
// evidence with `verified` false. Errors (texts): an unreadable resolved value or result, the
// code of verified_sources.
class DocumentComparisonVerifier final : public postconditions::PostconditionVerifier {
 public:
  DocumentComparisonVerifier(std::optional<data::store::DataStore> store,
                             std::string_view capability_id);

  std::string_view verifier_id() const override;
  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const foundation::Json& native_result) const override;

 private:
  std::optional<data::store::DataStore> store_;
  const ComparisonCapability* capability_;
};

// Registers both capabilities, the clause comparison first. Without a store the documents cannot
// be loaded: the executors fail every call and the verifiers refuse, with
// kComparisonSourcesUnavailable. Errors: the registry's refusal; the first capability stays
// registered when the second is refused.
direct::DirectStatus register_document_comparison_capabilities(
    direct::DirectExecution& registry, std::optional<data::store::DataStore> store);

}  // namespace vask::execution::documents::comparison
