// The capability "document.project.query": one question over the private documents of the
// project of the current chat, answered with the cited passages of the project search. The
// project is the trusted binding of the turn's chat session; the model supplies the question
// only. Resolution pins the project's document list (ids and content digests, in store order);
// the executor and the verifier list the documents again and refuse a list that moved on.
//
// Thread safety: the executor and verifier are stateless apart from their store handles; every
// store call opens its own connection.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/store/data_store.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/documents/document_query_requests.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/record.hpp"

namespace vask::execution::documents::project_tool {

inline constexpr std::string_view kProjectDocumentQueryCapabilityId = "document.project.query";
inline constexpr std::string_view kQueryProjectDocumentsOperation = "query_project_documents";

using documents::ProjectDocumentQueryRequest;

struct ExpectedProjectDocument {
  std::string document_id;
  std::string content_sha256;

  friend bool operator==(const ExpectedProjectDocument&, const ExpectedProjectDocument&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExpectedProjectDocument;
    return closed_record("ExpectedProjectDocument", required(&T::document_id, "documentId"),
                         required(&T::content_sha256, "contentSha256"));
  }
};

struct ResolvedProjectDocumentQuery {
  std::string project_id;
  std::string question;  // trimmed
  std::vector<ExpectedProjectDocument> expected_documents;  // store order

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedProjectDocumentQuery;
    return closed_record("ResolvedProjectDocumentQuery", required(&T::project_id, "projectId"),
                         required(&T::question, "question"),
                         required(&T::expected_documents, "expectedDocuments"));
  }
};

// Origin turn id, proposed action id and idempotency key, kept untrimmed.
class ProjectDocumentQueryEffectContext {
 public:
  // Errors: "project_document_query_effect_context_invalid" unless each is non-blank after
  // trimming, at most 512 bytes and free of control characters.
  static std::expected<ProjectDocumentQueryEffectContext, std::string> create(
      std::string origin_turn_id, std::string proposed_action_id, std::string idempotency_key);

  const std::string& origin_turn_id() const { return origin_turn_id_; }
  const std::string& proposed_action_id() const { return proposed_action_id_; }
  const std::string& idempotency_key() const { return idempotency_key_; }

 private:
  std::string origin_turn_id_;
  std::string proposed_action_id_;
  std::string idempotency_key_;
};

struct ResolvedProjectDocumentQueryCall {
  effects::EffectDescriptorV0 effect;
  arguments::ResolvedExecutionArguments arguments;
};

// The project's documents as {documentId, sha256}, newest change first. Errors: the store
// error's code.
std::expected<std::vector<ExpectedProjectDocument>, std::string> expected_documents(
    const data::store::DataStore& store, std::string_view project_id);

// Errors (plain texts): "project_document_query_arguments_invalid" (before the store is read),
// the store error's code, "project_document_query_documents_unavailable" for a project without
// documents, or a resolved-arguments error's text.
std::expected<ResolvedProjectDocumentQueryCall, std::string> resolve_project_document_query(
    const data::store::DataStore& store, const ProjectDocumentQueryEffectContext& context,
    std::string_view project_id, const ProjectDocumentQueryRequest& request);

// The failure with `code` and the family's fixed message, outcome known.
direct::NativeExecutionFailure failure(std::string_view code);

// Registers the capability. Without a store the documents cannot be listed, so the executor
// fails every call with "project_document_query_documents_unavailable" and the verifier refuses
// with that code. Errors: the registry's refusal.
direct::DirectStatus register_project_document_query_capability(
    direct::DirectExecution& registry, std::optional<data::store::DataStore> store);

}  // namespace vask::execution::documents::project_tool
