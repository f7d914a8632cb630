// The contract of a cited answer over project documents: the prompt and output schema for the
// on-device model, the reading of its text into claims, the checks that hold every claim to the
// passages it was offered, the re-verification of each cited passage's identity, and the answer
// record with its digest. Citation links are rendered from the passage records copied into the
// claims, never from text the model wrote. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "execution/documents/qa/project_document_search.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "inference/contracts/completion_receipt.hpp"
#include "inference/contracts/completion_request.hpp"

namespace vask::projects::commands {

using execution::documents::qa::ProjectDocumentCitation;

inline constexpr std::string_view kProjectDocumentAnswerInvalid =
    "project_document_answer_invalid";
inline constexpr std::string_view kProjectDocumentAnswerInvalidDiagnostic =
    "the local model returned an invalid cited answer";

// The model's answer as read from its text, before any check.
struct RawClaim {
  std::string text;
  std::vector<std::string> citation_ids;
};

struct RawAnswer {
  std::vector<RawClaim> claims;
};

struct ProjectDocumentAnswerClaim {
  std::string text;  // trimmed, 1 to 1200 bytes
  std::vector<ProjectDocumentCitation> citations;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProjectDocumentAnswerClaim;
    return open_record("ProjectDocumentAnswerClaim", required(&T::text, "text"),
                       required(&T::citations, "citations"));
  }
};

struct ProjectDocumentAnswerResult {
  std::string project_id;
  std::string question;  // trimmed
  std::vector<ProjectDocumentAnswerClaim> claims;
  std::vector<ProjectDocumentCitation> sources_cited;
  std::uint64_t retrieval_elapsed_ms = 0;
  std::uint64_t total_elapsed_ms = 0;
  inference::contracts::LocalCompletionReceipt content_model_receipt;
  foundation::Json semantic_evidence;
  std::string result_sha256;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProjectDocumentAnswerResult;
    return open_record("ProjectDocumentAnswerResult", required(&T::project_id, "projectId"),
                       required(&T::question, "question"), required(&T::claims, "claims"),
                       required(&T::sources_cited, "sourcesCited"),
                       required(&T::retrieval_elapsed_ms, "retrievalElapsedMs"),
                       required(&T::total_elapsed_ms, "totalElapsedMs"),
                       required(&T::content_model_receipt, "contentModelReceipt"),
                       required(&T::semantic_evidence, "semanticEvidence"),
                       required(&T::result_sha256, "resultSha256"));
  }
};

// The output schema as compact JSON: 1 to 8 claims, each a text and 1 to 4 of `citation_ids`.
std::string answer_schema(const std::vector<std::string>& citation_ids);

// The system message and the user message holding the passages and the question as given.
std::vector<inference::contracts::LocalChatMessage> answer_messages(
    std::string_view question, const std::vector<ProjectDocumentCitation>& passages);

// The whole text as an answer, else the first "{" from which one value reads and normalises to
// an answer. Errors: the JSON reader's error of the last start tried (of the whole text when it
// holds no "{"), or kProjectDocumentAnswerInvalid when values read but none is an answer.
foundation::Result<RawAnswer> parse_raw_answer(std::string_view text);

// The answer held by `value` directly, under a claim-list key, or under an answer wrapper key.
std::optional<RawAnswer> normalize_raw_answer(const foundation::Json& value);

// Each claim trimmed and bounded, with copies of the offered passages it names (repeats once).
// Errors: kProjectDocumentAnswerInvalid at the first failing claim.
std::expected<std::vector<ProjectDocumentAnswerClaim>, data::NativeDataError> validate_claims(
    const RawAnswer& answer, const std::vector<ProjectDocumentCitation>& offered);

// The semantic evidence after checking every cited passage's page, names, label and excerpt
// digest. Errors: kProjectDocumentAnswerInvalid.
std::expected<foundation::Json, data::NativeDataError> verify_document_citations(
    const std::vector<ProjectDocumentAnswerClaim>& claims);

// SHA-256 of the compact JSON of the result's projectId, question, claims, sourcesCited,
// contentModelReceipt and semanticEvidence; timings and the digest itself are left out.
std::string answer_result_digest(const ProjectDocumentAnswerResult& result);

}  // namespace vask::projects::commands
