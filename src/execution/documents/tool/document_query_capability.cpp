#include "execution/documents/tool/document_query_capability.hpp"

#include <memory>
#include <utility>

#include "data/store/attachments/attachment_store.hpp"
#include "execution/documents/tool/document_query_execution.hpp"
#include "execution/effects/local_effect.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::tool {
namespace {

using foundation::Json;

constexpr std::string_view kArgumentSchema =
    R"({"type":"object","additionalProperties":false,"required":["documentId","sectionQuery"],)"
    R"("properties":{"documentId":{"type":"string","pattern":"^attachment_",)"
    R"("description":"Exact attachment identity from the current chat."},)"
    R"("sectionQuery":{"type":"string","minLength":1,"maxLength":500,)"
    R"("description":"A concise query for the relevant heading or section content."}}})";

constexpr std::string_view kResultSchema =
    R"({"type":"object","additionalProperties":false,)"
    R"("required":["documentId","sectionQuery","matches","resultSha256"],)"
    R"("properties":{"documentId":{"type":"string"},"sectionQuery":{"type":"string"},)"
    R"("matches":{"type":"array"},"resultSha256":{"type":"string","minLength":64,"maxLength":64}}})";

constexpr std::string_view kInvalid = "document_query_invalid";

Json schema(std::string_view text) { return foundation::read_json(text).value(); }

bool valid_document_id(std::string_view id) {
  return id.size() >= 11 && id.size() <= 96 && id.starts_with("attachment_") &&
         !foundation::has_control_character(id);
}

bool valid_section_query(std::string_view query) {
  return !foundation::trim_white_space(query).empty() && query.size() <= 500 &&
         !foundation::has_control_character(query);
}

}  // namespace

routing::CapabilityDescriptor descriptor() {
  const std::string id(kDocumentQueryCapabilityId);
  routing::CapabilityDescriptor d;
  d.schema_version = 1;
  d.capability_id = id;
  d.router_description =
      "Query relevant sections from a large PDF, Word document, spreadsheet, or CSV already "
      "attached to this chat. The query runs entirely on this Mac.";
  d.input_schema = schema(kArgumentSchema);
  d.output_schema = schema(kResultSchema);
  d.downstream_model_schema = schema(kArgumentSchema);
  d.native_executor_id = std::string(kDocumentQueryExecutorId);
  d.resource_resolver_id = id + ".resolver.v1";
  d.postcondition_verifier_id = std::string(kDocumentQueryVerifierId);
  d.idempotency_strategy = "turn_action_exactly_once";
  d.receipt_renderer_id = id + ".receipt.v1";
  d.localization_keys = {"capabilities.documentQuery.title", "capabilities.common.complete"};
  d.effect_metadata_inputs = {"operation", "origin_turn_id", "canonical_resources",
                              "resolved_argument_digest"};
  return d;
}

std::expected<ResolvedDocumentQueryCall, std::string> resolve_document_query(
    const data::store::DataStore& store, std::string_view session_id, std::string_view turn_id,
    std::string proposed_action_id, std::string idempotency_key,
    const DocumentQueryRequest& request) {
  if (!valid_document_id(request.document_id) || !valid_section_query(request.section_query)) {
    return std::unexpected(std::string(kInvalid));
  }
  auto attachment = data::store::document_attachment(store, session_id, request.document_id);
  if (!attachment) return std::unexpected(attachment.error().code);

  const ResolvedDocumentQuery resolved{std::string(session_id), request.document_id,
                                       request.section_query,
                                       attachment->record.content_digest,
                                       metadata_digest(*attachment->document_metadata)};
  auto arguments = arguments::ResolvedExecutionArguments::create(
      kDocumentQueryCapabilityId, kDocumentQueryOperation,
      foundation::write_json_value(resolved));
  if (!arguments) return std::unexpected(arguments.error().message());
  auto digest = arguments->digest();
  if (!digest) return std::unexpected(digest.error().message());

  effects::EffectDescriptorV0 effect = effects::local_no_mutation_effect(
      std::string(kDocumentQueryCapabilityId), std::string(kDocumentQueryOperation),
      "private_local_document", std::move(*digest), std::string(turn_id),
      std::move(proposed_action_id), std::move(idempotency_key));
  effect.canonical_resources.push_back(effects::CanonicalResource{
      "local_document_attachment", resolved.session_id + "/" + resolved.document_id,
      resolved.expected_content_digest});
  return ResolvedDocumentQueryCall{std::move(*arguments), std::move(effect)};
}

direct::NativeExecutionFailure failure(std::string_view code) {
  return direct::NativeExecutionFailure{std::string(code),
                                        "the local document query could not be completed", false};
}

direct::DirectStatus register_document_query_capability(
    direct::DirectExecution& registry, std::optional<data::store::DataStore> store) {
  // The executor's copy is taken before the verifier takes the handle itself.
  auto executor = std::make_shared<DocumentQueryExecutor>(store);
  return registry.register_capability(descriptor(), std::move(executor),
                                      std::make_shared<DocumentQueryVerifier>(std::move(store)));
}

}  // namespace vask::execution::documents::tool
