#include "execution/documents/comparison/document_comparison_capabilities.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "execution/documents/comparison/clause_comparison.hpp"
#include "execution/documents/comparison/comparison_request_checks.hpp"
#include "execution/documents/comparison/text_normalization.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::comparison {

// What differs between the two capabilities.
struct ComparisonCapability {
  std::string_view capability_id;
  std::string_view operation;
  std::string_view router_description;
  std::string_view argument_schema;
  std::string_view executor_id;
  std::string_view verifier_id;
};

namespace {

using foundation::Json;

constexpr std::size_t kContextFieldMaxBytes = 512;
constexpr std::string_view kCapabilityUnavailable = "document_comparison_capability_unavailable";
constexpr std::string_view kCapabilityMismatch = "document_comparison_capability_mismatch";

constexpr std::string_view kClauseArgumentSchema =
    R"({"type":"object","additionalProperties":false,"required":["docAId","docBId"],)"
    R"("properties":{"docAId":{"type":"string","pattern":"^project_document_"},)"
    R"("docBId":{"type":"string","pattern":"^project_document_"},"focusTerms":{"type":"array",)"
    R"("maxItems":12,"items":{"type":"string","minLength":1,"maxLength":100},"description":)"
    R"("Optional narrative priorities. Native redline extraction remains exhaustive across )"
    R"(every clause."}}})";
constexpr std::string_view kMatrixArgumentSchema =
    R"({"type":"object","additionalProperties":false,"required":["documentIds","metrics"],)"
    R"("properties":{"documentIds":{"type":"array","minItems":2,"maxItems":5,)"
    R"("uniqueItems":true,"items":{"type":"string","pattern":"^project_document_"}},)"
    R"("metrics":{"type":"array","maxItems":12,"items":{"type":"string","minLength":1,)"
    R"("maxLength":100}}}})";
constexpr std::string_view kResultSchema =
    R"({"type":"object","additionalProperties":false,"required":["projectId","documents",)"
    R"("executiveSummary","alignments","matrix","resultSha256"],"properties":{"projectId":)"
    R"({"type":"string"},"documents":{"type":"array","minItems":2,"maxItems":5},)"
    R"("executiveSummary":{"type":"object"},"alignments":{"type":"array"},"matrix":)"
    R"({"type":"array"},"resultSha256":{"type":"string","minLength":64,"maxLength":64}}})";


constexpr std::array<ComparisonCapability, 2> kCapabilities{{
    {kCompareContractClausesCapabilityId, "compare_contract_clauses",
     "Compare clauses in exactly two project contracts on this Mac, including payment terms, "
     "liability limits, and changed language.",
     kClauseArgumentSchema, "document.project.compare_contract_clauses.native.v1",
     "document.project.compare_contract_clauses.postcondition.v1"},
    {kVendorComparisonMatrixCapabilityId, "generate_vendor_comparison_matrix",
     "Compare two to five project proposals on this Mac and generate an evidence-bound vendor "
     "matrix for rates, payment terms, liability, and requested metrics.",
     kMatrixArgumentSchema, "document.project.generate_vendor_comparison_matrix.native.v1",
     "document.project.generate_vendor_comparison_matrix.postcondition.v1"},
}};

const ComparisonCapability* find_capability(std::string_view capability_id) {
  for (const ComparisonCapability& capability : kCapabilities) {
    if (capability.capability_id == capability_id) return &capability;
  }
  return nullptr;
}

routing::CapabilityDescriptor descriptor(const ComparisonCapability& capability) {
  routing::CapabilityDescriptor made;
  made.capability_id = std::string(capability.capability_id);
  made.router_description = std::string(capability.router_description);
  made.input_schema = foundation::read_json(capability.argument_schema).value();
  made.output_schema = foundation::read_json(kResultSchema).value();
  made.downstream_model_schema = made.input_schema;
  made.native_executor_id = std::string(capability.executor_id);
  made.resource_resolver_id = "document.project.trusted_selection.resolver.v1";
  made.postcondition_verifier_id = std::string(capability.verifier_id);
  made.idempotency_strategy = "turn_action_exactly_once";
  made.receipt_renderer_id = "document.project.comparison.receipt.v1";
  made.localization_keys = {"capabilities.documentComparison.title",
                            "capabilities.common.complete"};
  made.effect_metadata_inputs = {"operation", "origin_turn_id", "canonical_resources",
                                 "resolved_argument_digest"};
  return made;
}

foundation::Result<ResolvedDocumentComparison> read_resolved(
    const arguments::ResolvedExecutionArguments& arguments) {
  return foundation::read_json_value<ResolvedDocumentComparison>(arguments.value);
}

bool effect_matches(const ComparisonCapability& capability,
                    const effects::EffectDescriptorV0& effect) {
  return effect.capability_id == capability.capability_id &&
         effect.operation == capability.operation;
}

}  // namespace

std::expected<DocumentComparisonEffectContext, std::string> DocumentComparisonEffectContext::create(
    std::string origin_turn_id, std::string proposed_action_id, std::string idempotency_key) {
  auto checked = effects::ProposalEffectContext::checked(
      std::move(origin_turn_id), std::move(proposed_action_id), std::move(idempotency_key),
      kContextFieldMaxBytes);
  if (!checked) return std::unexpected(std::string("document_comparison_effect_context_invalid"));
  return DocumentComparisonEffectContext(std::move(*checked));
}

std::expected<ResolvedDocumentComparisonCall, std::string> resolve_document_comparison_capability(
    const data::store::DataStore& store, const DocumentComparisonEffectContext& context,
    std::string_view capability_id, std::string_view project_id, const Json& arguments) {
  ProjectDocumentComparisonRequest request;
  if (capability_id == kVendorComparisonMatrixCapabilityId) {
    auto read = foundation::read_json_value<VendorComparisonMatrixArguments>(arguments);
    if (!read) return std::unexpected(std::string(kComparisonArgumentsInvalid));
    request.document_ids = std::move(read->document_ids);
    request.focus_terms = read->metrics;
    request.metrics = std::move(read->metrics);
  } else if (capability_id == kCompareContractClausesCapabilityId) {
    // The model's focus terms must be strings but are not used: the redline covers every clause.
    auto read = foundation::read_json_value<CompareContractClausesArguments>(arguments);
    if (!read) return std::unexpected(std::string(kComparisonArgumentsInvalid));
    request.document_ids = {std::move(read->doc_a_id), std::move(read->doc_b_id)};
  } else {
    return std::unexpected(std::string(kCapabilityUnavailable));
  }
  return resolve_project_document_comparison(store, context, capability_id, project_id, request);
}

std::expected<ResolvedDocumentComparisonCall, std::string> resolve_project_document_comparison(
    const data::store::DataStore& store, const DocumentComparisonEffectContext& context,
    std::string_view capability_id, std::string_view project_id,
    const ProjectDocumentComparisonRequest& request) {
  if (auto valid = validate_request(request); !valid) return std::unexpected(valid.error());
  const ComparisonCapability* capability = find_capability(capability_id);
  if (capability == nullptr) return std::unexpected(std::string(kCapabilityUnavailable));
  auto sources = data::store::project_document_sources(store, project_id, request.document_ids);
  if (!sources) return std::unexpected(std::move(sources.error().code));
  const ResolvedDocumentComparison resolved{
      std::string(project_id), request.document_ids, normalize_terms(request.focus_terms),
      normalize_terms(request.metrics), expected_comparison_documents(*sources)};
  auto arguments = arguments::ResolvedExecutionArguments::create(
      capability->capability_id, capability->operation, foundation::write_json_value(resolved));
  if (!arguments) return std::unexpected(arguments.error().message());
  auto digest = arguments->digest();
  if (!digest) return std::unexpected(digest.error().message());
  effects::EffectDescriptorV0 effect;
  effect.operation = std::string(capability->operation);
  effect.capability_id = std::string(capability->capability_id);
  for (const ExpectedDocument& document : resolved.expected_documents) {
    effect.canonical_resources.push_back({"private_project_document",
                                          resolved.project_id + "/" + document.document_id,
                                          document.content_sha256});
  }
  effect.data_classes = {"private_project_documents"};
  effect.object_count = request.document_ids.size();
  effect.blast_radius = request.document_ids.size();
  effect.origin_turn_id = context.origin_turn_id();
  effect.proposed_action_id = context.proposed_action_id();
  effect.resolved_argument_digest = std::move(*digest);
  effect.idempotency_key = context.idempotency_key();
  return ResolvedDocumentComparisonCall{std::move(effect), std::move(*arguments)};
}

DocumentComparisonExecutor::DocumentComparisonExecutor(std::optional<data::store::DataStore> store,
                                                       std::string_view capability_id)
    : store_(std::move(store)), capability_(find_capability(capability_id)) {}

std::string DocumentComparisonExecutor::executor_id() const {
  return capability_ != nullptr ? std::string(capability_->executor_id) : std::string();
}

std::expected<Json, direct::NativeExecutionFailure> DocumentComparisonExecutor::execute(
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  if (capability_ == nullptr || !effect_matches(*capability_, effect)) {
    return std::unexpected(failure(kCapabilityMismatch));
  }
  auto resolved = read_resolved(arguments);
  if (!resolved) return std::unexpected(failure(kComparisonArgumentsInvalid));
  if (!store_) return std::unexpected(failure(kComparisonSourcesUnavailable));
  auto sources = verified_sources(*store_, *resolved);
  if (!sources) return std::unexpected(std::move(sources.error()));
  auto result =
      compute_result(resolved->project_id, *sources, resolved->focus_terms, resolved->metrics);
  if (!result) return std::unexpected(failure("document_comparison_failed"));
  return foundation::write_json_value(*result);
}

DocumentComparisonVerifier::DocumentComparisonVerifier(std::optional<data::store::DataStore> store,
                                                       std::string_view capability_id)
    : store_(std::move(store)), capability_(find_capability(capability_id)) {}

std::string_view DocumentComparisonVerifier::verifier_id() const {
  return capability_ != nullptr ? capability_->verifier_id : std::string_view();
}

postconditions::PostconditionResult<postconditions::PostconditionEvidence>
DocumentComparisonVerifier::verify(const effects::EffectDescriptorV0& effect,
                                   const arguments::ResolvedExecutionArguments& arguments,
                                   const Json& native_result) const {
  auto resolved = read_resolved(arguments);
  if (!resolved) return std::unexpected(std::move(resolved.error().message));
  if (!store_) return std::unexpected(std::string(kComparisonSourcesUnavailable));
  auto sources = verified_sources(*store_, *resolved);
  if (!sources) return std::unexpected(std::move(sources.error().code));
  auto result = foundation::read_json_value<DocumentComparisonResult>(native_result);
  if (!result) return std::unexpected(std::move(result.error().message));
  const std::string digest = result_digest(*result);
  const bool verified = capability_ != nullptr && effect_matches(*capability_, effect) &&
                        result->project_id == resolved->project_id &&
                        result->result_sha256 == digest &&
                        result->documents.size() == sources->size();
  Json observed = Json::object();
  observed["projectId"] = resolved->project_id;
  observed["documentCount"] = sources->size();
  observed["sourceDigestsMatched"] = true;
  observed["resultSha256"] = digest;
  observed["resultDigestMatched"] = verified;
  return postconditions::PostconditionEvidence{std::string(verifier_id()), verified,
                                               std::move(observed)};
}

direct::DirectStatus register_document_comparison_capabilities(
    direct::DirectExecution& registry, std::optional<data::store::DataStore> store) {
  for (const ComparisonCapability& capability : kCapabilities) {
    auto registered = registry.register_capability(
        descriptor(capability),
        std::make_shared<DocumentComparisonExecutor>(store, capability.capability_id),
        std::make_shared<DocumentComparisonVerifier>(store, capability.capability_id));
    if (!registered) return registered;
  }
  return {};
}

}  // namespace vask::execution::documents::comparison
