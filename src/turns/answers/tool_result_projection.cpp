#include "turns/answers/tool_result_projection.hpp"

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/json_writer.hpp"
#include "turns/answers/internal/model_json.hpp"
#include "turns/answers/model_result_bound.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;
using internal::member_or_null;
using internal::remaining_count;

Json sentences(std::initializer_list<std::string_view> list) {
  Json array = Json::array();
  for (std::string_view sentence : list) array.push_back(std::string(sentence));
  return array;
}

Json copied_fields(const Json& source, std::initializer_list<const char*> keys) {
  Json object = Json::object();
  for (const char* key : keys) object[key] = member_or_null(source, key);
  return object;
}

std::size_t serialized_size(const Json& value) {
  return foundation::write_compact_json(value).size();
}

const Json& array_or_empty(const Json& result, std::string_view key) {
  static const Json empty = Json::array();
  const Json* array = internal::array_member(result, key);
  return array ? *array : empty;
}

Json mail_draft_view(const Json& result) {
  Json view = Json::object();
  view["verifiedDraft"] =
      copied_fields(result, {"backend", "verified", "binding", "nativeIdentifierSha256"});
  view["instructions"] =
      sentences({"The native result verifies an unsent Apple Mail draft. Never claim that it was "
                 "sent."});
  return view;
}

Json research_view(const Json& result, const EvidenceProjections& projections) {
  if (auto context = projections.compact_public_research_context(result)) return *context;
  Json view = Json::object();
  view["completionStatus"] = "evidence_insufficient";
  view["failureCode"] = "research_result_projection_unavailable";
  view["instructions"] = sentences(
      {"The verified native research result could not be projected into the model context.",
       "Do not invent sources, evidence, or conclusions. State that grounded research could not "
       "be completed."});
  return view;
}

Json memory_view(const Json& result, const EvidenceProjections& projections) {
  if (auto view = projections.memory_read_model_projection(result)) return *view;
  Json view = Json::object();
  view["projectionStatus"] = "unavailable";
  view["recordCount"] = member_or_null(result, "recordCount");
  view["resultDigest"] = member_or_null(result, "resultDigest");
  return view;
}

Json document_citations_view(const Json& result) {
  const Json& citations = array_or_empty(result, "citations");
  Json projected = Json::array();
  std::size_t evidence_bytes = 0;
  for (const Json& citation : citations) {
    Json item = copied_fields(citation, {"citationId", "label", "documentId", "displayName",
                                         "pageNumber", "heading", "excerpt", "contentSha256"});
    const std::size_t size = serialized_size(item);
    if (evidence_bytes + size > kEvidenceByteBudget) break;
    evidence_bytes += size;
    projected.push_back(std::move(item));
  }
  Json view = copied_fields(result, {"projectId", "query"});
  view["verifiedCitationCount"] = citations.size();
  view["projectedCitationCount"] = projected.size();
  view["omittedCitationCount"] = remaining_count(citations.size(), projected.size());
  view["citations"] = std::move(projected);
  view["evidenceByteBudget"] = kEvidenceByteBudget;
  view["evidenceBytes"] = evidence_bytes;
  view["resultSha256"] = member_or_null(result, "resultSha256");
  view["instructions"] = sentences(
      {"Answer the user's question directly using only these verified private project document "
       "citations.",
       "Cite every factual claim with the exact citation label, including its document name and "
       "page number.",
       "Preserve exact names, values, units, and conditions from the cited excerpts. The model "
       "alone authors the answer prose.",
       "If omittedCitationCount is greater than zero, do not invent facts from omitted passages."});
  return view;
}

Json artifact_view(const Json& result) {
  Json view = Json::object();
  view["verifiedArtifact"] = copied_fields(
      result, {"artifactId", "displayName", "canonicalPath", "format", "byteCount",
               "contentSha256", "sheetCount", "formulaCount", "formulaResults", "created",
               "reopened"});
  view["instructions"] = sentences(
      {"Ground the completion message only in verifiedArtifact.",
       "Use the exact displayName, canonicalPath, and formulaResults. Never infer file creation, "
       "Office launch, pagination, or arithmetic from proposal text."});
  return view;
}

bool is_changed(const Json& alignment) {
  const Json* cells = internal::array_member(alignment, "cells");
  if (cells == nullptr) return false;
  for (const Json& cell : *cells) {
    const std::string* kind = internal::string_member(cell, "changeKind");
    if (kind != nullptr && *kind != "unchanged") return true;
  }
  return false;
}

Json comparison_view(const Json& result, bool with_matrix,
                     const EvidenceProjections& projections) {
  const Json& documents = array_or_empty(result, "documents");
  const Json& alignments = array_or_empty(result, "alignments");
  std::vector<const Json*> changed;
  for (const Json& alignment : alignments) {
    if (is_changed(alignment)) changed.push_back(&alignment);
  }

  // Compact pass: whole clause citations while they fit; an alignment that cannot be projected
  // ends the pass like one that does not fit.
  std::size_t total = 0;
  Json citations = Json::array();
  std::vector<std::size_t> citation_sizes;
  for (const Json* alignment : changed) {
    auto citation = projections.comparison_alignment_projection(*alignment, documents, false);
    if (!citation) break;
    const std::size_t size = serialized_size(*citation);
    if (total + size > kEvidenceByteBudget) break;
    total += size;
    citation_sizes.push_back(size);
    citations.push_back(std::move(*citation));
  }

  Json matrix = Json::array();
  const Json& matrix_rows = array_or_empty(result, "matrix");
  if (with_matrix) {
    for (const Json& row : matrix_rows) {
      const std::size_t size = serialized_size(row);
      if (total + size > kEvidenceByteBudget) break;
      total += size;
      matrix.push_back(row);
    }
  }

  // Full-content pass, only when every changed clause made it in compact form.
  if (!changed.empty() && citations.size() == changed.size()) {
    for (std::size_t i = 0; i < changed.size(); ++i) {
      auto full = projections.comparison_alignment_projection(*changed[i], documents, true);
      if (!full) continue;
      const std::size_t extra = remaining_count(serialized_size(*full), citation_sizes[i]);
      if (total + extra > kEvidenceByteBudget) continue;
      total += extra;
      citations[i] = std::move(*full);
    }
  }

  Json view = copied_fields(result, {"projectId", "documents", "executiveSummary"});
  view["verifiedAlignmentCount"] = alignments.size();
  view["changedAlignmentCount"] = changed.size();
  view["projectedAlignmentCount"] = citations.size();
  view["omittedChangedAlignmentCount"] = remaining_count(changed.size(), citations.size());
  view["clauseCitations"] = std::move(citations);
  view["verifiedMatrixRowCount"] = matrix_rows.size();
  view["projectedMatrixRowCount"] = matrix.size();
  view["matrix"] = std::move(matrix);
  view["evidenceByteBudget"] = kEvidenceByteBudget;
  view["evidenceBytes"] = total;
  view["resultSha256"] = member_or_null(result, "resultSha256");
  view["instructions"] = sentences(
      {"Answer only from this verified native comparison result.",
       "Each clauseCitations entry is one aligned clause pair, never a concatenation of full "
       "documents. Cite each redline claim with the exact sourceLabel values for its document "
       "cells, not an internal citationId alone.",
       "The documents array is the authoritative before-to-after sequence. Every "
       "cell.documentIndex is the zero-based index of that cell's document in documents; never "
       "swap its version name, value, or chronology.",
       "Answer only the exact current user request. Do not add observations about unrequested "
       "clauses merely because they appear in clauseCitations. For a comparison, cover every "
       "requested clause and include complete before and after terms from content with exact "
       "document and section sourceLabel values. For a derived risk question, preserve the "
       "authoritative document chronology; state the before value, after value, and calculated "
       "difference with units; and use one consistent direction derived from them: a lower after "
       "value is a decrease and a higher after value is an increase. For requested proposed "
       "language, draft complete operative language rather than repeating the request, preserve "
       "cited source carve-outs, and clearly distinguish proposed terms from source terms. Finish "
       "every sentence and include every requested provision before closing finalResponse.",
       "When the user requests an exhaustive comparison, produce one Markdown subsection for "
       "every clauseCitations entry in the same order. Never silently omit a requested or "
       "exhaustive entry.",
       "Preserve every exact value from matrix, cells, addedText, and removedText. The model "
       "alone authors risk analysis and mitigation recommendations.",
       "If omittedChangedAlignmentCount is greater than zero, state that the local context could "
       "not safely carry every changed clause and do not invent omitted changes."});
  return view;
}

}  // namespace

Json project_tool_result_for_content_model_with_context(std::string_view capability_id,
                                                        const Json& result,
                                                        const EvidenceProjections& projections) {
  if (capability_id == "apple.mail.draft") return mail_draft_view(result);
  if (capability_id == "web.public.research") return research_view(result, projections);
  if (capability_id == "memory.internal.read") return memory_view(result, projections);
  if (capability_id == "document.project.query") return document_citations_view(result);
  if (capability_id == "deliverables.export_executive_docx" ||
      capability_id == "deliverables.export_financial_xlsx") {
    return artifact_view(result);
  }
  if (capability_id == "document.project.compare_contract_clauses") {
    return comparison_view(result, false, projections);
  }
  if (capability_id == "document.project.generate_vendor_comparison_matrix") {
    return comparison_view(result, true, projections);
  }
  return bounded_model_result(result);
}

}  // namespace vask::turns::answers
