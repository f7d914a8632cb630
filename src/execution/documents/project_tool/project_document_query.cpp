#include "execution/documents/project_tool/project_document_query.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "data/store/projects/project_document_sources.hpp"
#include "execution/documents/qa/project_document_search.hpp"
#include "data/store/projects/project_documents.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::project_tool {

namespace {

using foundation::Json;
using qa::ProjectDocumentSearchResult;

constexpr std::string_view kExecutorId = "document.project.query.native.v1";
constexpr std::string_view kVerifierId = "document.project.query.postcondition.v1";
constexpr std::string_view kFailureMessage =
    "the private project document query could not be completed";
constexpr std::size_t kContextFieldMaxBytes = 512;
constexpr std::size_t kQuestionMaxBytes = 1000;

constexpr std::string_view kArgumentsInvalid = "project_document_query_arguments_invalid";
constexpr std::string_view kDocumentsUnavailable = "project_document_query_documents_unavailable";
constexpr std::string_view kDocumentsChanged = "project_document_query_documents_changed";

constexpr std::string_view kArgumentSchema =
    R"({"type":"object","additionalProperties":false,"required":["question"],"properties":)"
    R"({"question":{"type":"string","minLength":1,"maxLength":1000,"description":"Copy the )"
    R"(user's complete question about the available private project documents."}}})";
constexpr std::string_view kResultSchema =
    R"({"type":"object","additionalProperties":false,"required":["projectId","query",)"
    R"("citations","retrievalElapsedMs","resultSha256"],"properties":{"projectId":{"type":)"
    R"("string"},"query":{"type":"string"},"citations":{"type":"array"},"retrievalElapsedMs":)"
    R"({"type":"integer","minimum":0},"resultSha256":{"type":"string","minLength":64,)"
    R"("maxLength":64}}})";

routing::CapabilityDescriptor descriptor() {
  routing::CapabilityDescriptor made;
  made.capability_id = std::string(kProjectDocumentQueryCapabilityId);
  made.router_description =
      "Retrieve cited facts from the private documents in the current project on this Mac.";
  made.input_schema = foundation::read_json(kArgumentSchema).value();
  made.output_schema = foundation::read_json(kResultSchema).value();
  made.downstream_model_schema = made.input_schema;
  made.native_executor_id = std::string(kExecutorId);
  made.resource_resolver_id = "document.project.query.trusted_project.resolver.v1";
  made.postcondition_verifier_id = std::string(kVerifierId);
  made.idempotency_strategy = "turn_action_exactly_once";
  made.receipt_renderer_id = "document.project.query.receipt.v1";
  made.localization_keys = {"capabilities.documentQuery.title", "capabilities.common.complete"};
  made.effect_metadata_inputs = {"operation", "origin_turn_id", "canonical_resources",
                                 "resolved_argument_digest"};
  return made;
}

std::expected<ResolvedProjectDocumentQuery, std::string> read_resolved(
    const arguments::ResolvedExecutionArguments& arguments) {
  auto read = foundation::read_json_value<ResolvedProjectDocumentQuery>(arguments.value);
  if (!read) return std::unexpected(read.error().message);
  return std::move(*read);
}

// The documents listed again must be the resolved ones, in the same order.
std::expected<void, direct::NativeExecutionFailure> verify_documents(
    const std::optional<data::store::DataStore>& store, const ResolvedProjectDocumentQuery& query) {
  if (!store) return std::unexpected(failure(kDocumentsUnavailable));
  auto current = expected_documents(*store, query.project_id);
  if (!current) return std::unexpected(failure(kDocumentsUnavailable));
  if (*current != query.expected_documents) return std::unexpected(failure(kDocumentsChanged));
  return {};
}

class ProjectDocumentQueryExecutor final : public direct::NativeExecutor {
 public:
  explicit ProjectDocumentQueryExecutor(std::optional<data::store::DataStore> store)
      : store_(std::move(store)) {}

  std::string executor_id() const override { return std::string(kExecutorId); }

  std::expected<Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override {
    if (effect.capability_id != kProjectDocumentQueryCapabilityId ||
        effect.operation != kQueryProjectDocumentsOperation) {
      return std::unexpected(failure("project_document_query_capability_mismatch"));
    }
    auto query = read_resolved(arguments);
    if (!query) return std::unexpected(failure(kArgumentsInvalid));
    if (auto same = verify_documents(store_, *query); !same) {
      return std::unexpected(std::move(same.error()));
    }
    auto chunks = data::store::project_document_chunks(*store_, query->project_id);
    if (!chunks) return std::unexpected(failure("project_document_query_index_unavailable"));
    auto result = qa::search_indexed_chunks(query->project_id, query->question,
                                            std::move(*chunks), std::chrono::steady_clock::now());
    if (!result) return std::unexpected(failure("project_document_query_failed"));
    if (result->citations.empty()) {
      return std::unexpected(failure("project_document_query_no_sources"));
    }
    return foundation::write_json_value(*result);
  }

 private:
  std::optional<data::store::DataStore> store_;
};

class ProjectDocumentQueryVerifier final : public postconditions::PostconditionVerifier {
 public:
  explicit ProjectDocumentQueryVerifier(std::optional<data::store::DataStore> store)
      : store_(std::move(store)) {}

  std::string_view verifier_id() const override { return kVerifierId; }

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const Json& native_result) const override {
    auto query = read_resolved(arguments);
    if (!query) return std::unexpected(std::move(query.error()));
    if (auto same = verify_documents(store_, *query); !same) {
      return std::unexpected(std::move(same.error().code));
    }
    auto result = foundation::read_json_value<ProjectDocumentSearchResult>(native_result);
    if (!result) return std::unexpected(std::move(result.error().message));
    const std::string digest =
        qa::search_result_digest(result->project_id, result->query, result->citations);
    bool cited_expected = true;
    for (const qa::ProjectDocumentCitation& citation : result->citations) {
      bool found = false;
      for (const ExpectedProjectDocument& document : query->expected_documents) {
        found = found || document.document_id == citation.document_id;
      }
      cited_expected = cited_expected && found;
    }
    const bool verified = effect.capability_id == kProjectDocumentQueryCapabilityId &&
                          effect.operation == kQueryProjectDocumentsOperation &&
                          result->project_id == query->project_id &&
                          result->query == query->question && !result->citations.empty() &&
                          cited_expected && result->result_sha256 == digest;
    Json observed = Json::object();
    observed["projectId"] = query->project_id;
    observed["documentCount"] = query->expected_documents.size();
    observed["citationCount"] = result->citations.size();
    observed["sourceDigestsMatched"] = true;
    observed["resultSha256"] = digest;
    observed["resultDigestMatched"] = verified;
    return postconditions::PostconditionEvidence{std::string(kVerifierId), verified,
                                                 std::move(observed)};
  }

 private:
  std::optional<data::store::DataStore> store_;
};

}  // namespace

std::expected<ProjectDocumentQueryEffectContext, std::string>
ProjectDocumentQueryEffectContext::create(std::string origin_turn_id,
                                          std::string proposed_action_id,
                                          std::string idempotency_key) {
  for (const std::string* field : {&origin_turn_id, &proposed_action_id, &idempotency_key}) {
    if (foundation::trim_white_space(*field).empty() || field->size() > kContextFieldMaxBytes ||
        foundation::has_control_character(*field)) {
      return std::unexpected(std::string("project_document_query_effect_context_invalid"));
    }
  }
  ProjectDocumentQueryEffectContext context;
  context.origin_turn_id_ = std::move(origin_turn_id);
  context.proposed_action_id_ = std::move(proposed_action_id);
  context.idempotency_key_ = std::move(idempotency_key);
  return context;
}

std::expected<std::vector<ExpectedProjectDocument>, std::string> expected_documents(
    const data::store::DataStore& store, std::string_view project_id) {
  auto listed = data::store::list_project_documents(store, project_id);
  if (!listed) return std::unexpected(std::move(listed.error().code));
  std::vector<ExpectedProjectDocument> documents;
  for (const data::ProjectDocumentRecord& record : *listed) {
    documents.push_back({record.document_id, record.sha256});
  }
  return documents;
}

std::expected<ResolvedProjectDocumentQueryCall, std::string> resolve_project_document_query(
    const data::store::DataStore& store, const ProjectDocumentQueryEffectContext& context,
    std::string_view project_id, const ProjectDocumentQueryRequest& request) {
  const std::string_view question = foundation::trim_white_space(request.question);
  if (question.empty() || question.size() > kQuestionMaxBytes ||
      question.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string(kArgumentsInvalid));
  }
  auto documents = expected_documents(store, project_id);
  if (!documents) return std::unexpected(std::move(documents.error()));
  if (documents->empty()) return std::unexpected(std::string(kDocumentsUnavailable));
  const ResolvedProjectDocumentQuery resolved{std::string(project_id), std::string(question),
                                              *documents};
  auto arguments = arguments::ResolvedExecutionArguments::create(
      kProjectDocumentQueryCapabilityId, kQueryProjectDocumentsOperation,
      foundation::write_json_value(resolved));
  if (!arguments) return std::unexpected(arguments.error().message());
  auto digest = arguments->digest();
  if (!digest) return std::unexpected(digest.error().message());
  effects::EffectDescriptorV0 effect;
  effect.operation = std::string(kQueryProjectDocumentsOperation);
  effect.capability_id = std::string(kProjectDocumentQueryCapabilityId);
  for (const ExpectedProjectDocument& document : *documents) {
    effect.canonical_resources.push_back({"private_project_document",
                                          std::string(project_id) + "/" + document.document_id,
                                          document.content_sha256});
  }
  effect.data_classes = {"private_project_documents"};
  effect.object_count = documents->size();
  effect.blast_radius = documents->size();
  effect.origin_turn_id = context.origin_turn_id();
  effect.proposed_action_id = context.proposed_action_id();
  effect.resolved_argument_digest = std::move(*digest);
  effect.idempotency_key = context.idempotency_key();
  return ResolvedProjectDocumentQueryCall{std::move(effect), std::move(*arguments)};
}

direct::NativeExecutionFailure failure(std::string_view code) {
  return direct::NativeExecutionFailure{std::string(code), std::string(kFailureMessage), false};
}

direct::DirectStatus register_project_document_query_capability(
    direct::DirectExecution& registry, std::optional<data::store::DataStore> store) {
  return registry.register_capability(descriptor(),
                                      std::make_shared<ProjectDocumentQueryExecutor>(store),
                                      std::make_shared<ProjectDocumentQueryVerifier>(store));
}

}  // namespace vask::execution::documents::project_tool
