#include "execution/documents/tool/document_query_execution.hpp"

#include <utility>

#include "data/store/attachments/attachment_store.hpp"
#include "execution/documents/indexer/section_index.hpp"
#include "execution/documents/tool/document_query_capability.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::tool {
namespace {

using attachments::contracts::PersistedAttachment;
using foundation::Json;

constexpr std::string_view kStoreUnavailable = "data_store_not_open";

std::expected<ResolvedDocumentQuery, std::string> read_resolved(
    const arguments::ResolvedExecutionArguments& arguments) {
  auto resolved = foundation::read_json_value<ResolvedDocumentQuery>(arguments.value);
  if (!resolved) return std::unexpected(resolved.error().message);
  return std::move(*resolved);
}

// The attachment with its document metadata, or the store error's code.
std::expected<PersistedAttachment, std::string> read_attachment(
    const std::optional<data::store::DataStore>& store, const ResolvedDocumentQuery& query) {
  if (!store) return std::unexpected(std::string(kStoreUnavailable));
  auto attachment = data::store::document_attachment(*store, query.session_id, query.document_id);
  if (!attachment) return std::unexpected(attachment.error().code);
  return std::move(*attachment);
}

Json member_or_null(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? Json(nullptr) : *found;
}

}  // namespace

std::string metadata_digest(const DocumentMetadata& metadata) {
  return foundation::digest_compact_json(foundation::write_json_value(metadata));
}

Json query_matches(const std::string& text, const DocumentMetadata& metadata,
                   const std::string& section_query) {
  Json matches = Json::array();
  for (const indexer::SectionMatch& match : indexer::query(text, metadata.sections, section_query)) {
    Json object = Json::object();
    object["sectionId"] = match.entry.section_id;
    object["title"] = match.entry.title;
    object["pageNumber"] = match.entry.page_number ? Json(*match.entry.page_number) : Json(nullptr);
    object["content"] = std::string(foundation::cut_to_byte_limit(match.text, kMaxMatchContentBytes));
    object["contentSha256"] = match.entry.content_digest;
    matches.push_back(std::move(object));
  }
  return matches;
}

std::string result_digest(const Json& document_id, const Json& section_query,
                          const Json& matches) {
  Json body = Json::object();
  body["documentId"] = document_id;
  body["sectionQuery"] = section_query;
  body["matches"] = matches;
  return foundation::digest_compact_json(body);
}

DocumentQueryExecutor::DocumentQueryExecutor(std::optional<data::store::DataStore> store)
    : store_(std::move(store)) {}

std::string DocumentQueryExecutor::executor_id() const {
  return std::string(kDocumentQueryExecutorId);
}

std::expected<Json, direct::NativeExecutionFailure> DocumentQueryExecutor::execute(
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  if (effect.operation != kDocumentQueryOperation) {
    return std::unexpected(failure("document_query_operation_mismatch"));
  }
  auto query = read_resolved(arguments);
  if (!query) return std::unexpected(failure("document_query_arguments_invalid"));
  auto attachment = read_attachment(store_, *query);
  if (!attachment) return std::unexpected(failure("document_query_attachment_unavailable"));
  if (attachment->record.content_digest != query->expected_content_digest) {
    return std::unexpected(failure("document_query_content_changed"));
  }
  const DocumentMetadata& metadata = *attachment->document_metadata;
  if (metadata_digest(metadata) != query->expected_metadata_digest) {
    return std::unexpected(failure("document_query_metadata_changed"));
  }
  if (!attachment->extracted_text) {
    return std::unexpected(failure("document_query_text_unavailable"));
  }
  Json matches = query_matches(*attachment->extracted_text, metadata, query->section_query);
  std::string digest = result_digest(query->document_id, query->section_query, matches);
  Json result = Json::object();
  result["documentId"] = query->document_id;
  result["sectionQuery"] = query->section_query;
  result["matches"] = std::move(matches);
  result["resultSha256"] = std::move(digest);
  return result;
}

DocumentQueryVerifier::DocumentQueryVerifier(std::optional<data::store::DataStore> store)
    : store_(std::move(store)) {}

std::string_view DocumentQueryVerifier::verifier_id() const { return kDocumentQueryVerifierId; }

postconditions::PostconditionResult<postconditions::PostconditionExpectationSet>
DocumentQueryVerifier::expectations(std::span<const routing::SemanticPostcondition> required_checks,
                                    const effects::EffectDescriptorV0& effect,
                                    const arguments::ResolvedExecutionArguments& arguments) const {
  auto query = read_resolved(arguments);
  if (!query) return std::unexpected(std::move(query.error()));
  auto attachment = read_attachment(store_, *query);
  if (!attachment) return std::unexpected(std::move(attachment.error()));
  Json expected = Json::object();
  expected["sourceFilename"] = attachment->record.display_name;
  expected["sourceContentSha256"] = query->expected_content_digest;
  expected["sourceMetadataSha256"] = query->expected_metadata_digest;
  expected["sectionQuerySha256"] = foundation::sha256_hex(query->section_query);
  expected["requiredCitationFields"] =
      Json::array({"sourceFilename", "pageNumber", "sectionId", "contentSha256"});
  return postconditions::PostconditionExpectationSet::make(
      std::string(kDocumentQueryVerifierId), effect.capability_id,
      std::vector<routing::SemanticPostcondition>(required_checks.begin(), required_checks.end()),
      std::move(expected));
}

postconditions::PostconditionResult<postconditions::PostconditionEvidence>
DocumentQueryVerifier::verify(const effects::EffectDescriptorV0& effect,
                              const arguments::ResolvedExecutionArguments& arguments,
                              const Json& native_result) const {
  auto query = read_resolved(arguments);
  if (!query) return std::unexpected(std::move(query.error()));
  auto attachment = read_attachment(store_, *query);
  if (!attachment) return std::unexpected(std::move(attachment.error()));
  if (!attachment->extracted_text) return std::unexpected("document query text is unavailable");

  const Json matches =
      query_matches(*attachment->extracted_text, *attachment->document_metadata, query->section_query);
  const Json document_id = member_or_null(native_result, "documentId");
  const Json section_query = member_or_null(native_result, "sectionQuery");
  const Json result_matches = member_or_null(native_result, "matches");
  const Json result_sha = member_or_null(native_result, "resultSha256");
  const std::string observed_digest = result_digest(document_id, section_query, result_matches);

  const bool content_matched = attachment->record.content_digest == query->expected_content_digest;
  const bool verified = effect.operation == kDocumentQueryOperation && content_matched &&
                        document_id == Json(query->document_id) &&
                        section_query == Json(query->section_query) &&
                        foundation::json_equal(result_matches, matches) &&
                        result_sha == Json(observed_digest);

  Json pages = Json::array();
  for (const Json& match : matches) {
    if (match["pageNumber"].is_number_unsigned()) pages.push_back(match["pageNumber"]);
  }
  Json observed = Json::object();
  observed["documentId"] = query->document_id;
  observed["sourceFilename"] = attachment->record.display_name;
  observed["contentDigestMatched"] = content_matched;
  observed["resultSha256"] = observed_digest;
  observed["resultDigestMatched"] = verified;
  observed["matchCount"] = matches.size();
  observed["pageSetDigest"] = foundation::digest_compact_json(pages);
  observed["sourceFilenameMatched"] = true;
  observed["sourcePagesMatched"] = verified;
  return postconditions::PostconditionEvidence{std::string(kDocumentQueryVerifierId), verified,
                                               std::move(observed)};
}

}  // namespace vask::execution::documents::tool
