// The executor and verifier of "document.local.query_section", and the pieces they share: the
// metadata digest and the match list of a query over an attachment's stored text.
#pragma once

#include <optional>
#include <string>

#include "data/store/data_store.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/documents/document_metadata.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "foundation/json.hpp"

namespace vask::execution::documents::tool {

// SHA-256 of the metadata's compact JSON, keys in the record's order.
std::string metadata_digest(const DocumentMetadata& metadata);

// The match objects of the section query over `text` and its sections, best first (at most 3):
// sectionId, title, pageNumber, content (cut to 24,576 bytes) and contentSha256.
foundation::Json query_matches(const std::string& text, const DocumentMetadata& metadata,
                               const std::string& section_query);

// SHA-256 of the compact JSON of {documentId, sectionQuery, matches}, in that order.
std::string result_digest(const foundation::Json& document_id,
                          const foundation::Json& section_query, const foundation::Json& matches);

// Reads the attachment again, checks both pinned digests and runs the query.
// Failures (fixed message, outcome known): "document_query_operation_mismatch",
// "document_query_arguments_invalid", "document_query_attachment_unavailable" (also without a
// store), "document_query_content_changed", "document_query_metadata_changed",
// "document_query_text_unavailable".
class DocumentQueryExecutor final : public direct::NativeExecutor {
 public:
  explicit DocumentQueryExecutor(std::optional<data::store::DataStore> store);

  std::string executor_id() const override;
  std::expected<foundation::Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

 private:
  std::optional<data::store::DataStore> store_;
};

// Sets out the source values a citation needs and, after execution, runs the query again over
// the attachment as it is now: a result that differs is `verified` false, not an error.
// Errors (texts): unreadable arguments, the store error's code, "document query text is
// unavailable".
class DocumentQueryVerifier final : public postconditions::PostconditionVerifier {
 public:
  explicit DocumentQueryVerifier(std::optional<data::store::DataStore> store);

  std::string_view verifier_id() const override;
  postconditions::PostconditionResult<postconditions::PostconditionExpectationSet> expectations(
      std::span<const routing::SemanticPostcondition> required_checks,
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;
  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const foundation::Json& native_result) const override;

 private:
  std::optional<data::store::DataStore> store_;
};

}  // namespace vask::execution::documents::tool
