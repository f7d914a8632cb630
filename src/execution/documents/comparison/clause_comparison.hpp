// The clause comparison of two to five project documents: the first document is the baseline;
// every other document's pieces are aligned with the baseline's by title and word similarity,
// each cell gets its change kind and word-level redline, the vendor matrix and an executive
// summary are added and the whole result is sealed with its digest. Deterministic: the same
// sources, focus terms and metrics always give the same result and digest.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "data/store/projects/project_document_sources.hpp"
#include "execution/documents/comparison/comparison_records.hpp"

namespace vask::execution::documents::comparison {

inline constexpr std::string_view kComparisonCountInvalid = "document_comparison_count_invalid";

// Compares `sources` in their order; focus terms and metrics are normalised here. Errors:
// kComparisonCountInvalid for fewer than 2 or more than 5 sources.
std::expected<DocumentComparisonResult, std::string> compute_result(
    std::string_view project_id, const std::vector<data::store::ProjectDocumentSource>& sources,
    const std::vector<std::string>& focus_terms, const std::vector<std::string>& metrics);

// SHA-256 (lower-case hex) of the result's compact JSON, keys in declared order, without the
// `resultSha256` member; the value held there does not matter.
std::string result_digest(const DocumentComparisonResult& result);

// The compact JSON text that result_digest digests.
std::string result_digest_text(const DocumentComparisonResult& result);

}  // namespace vask::execution::documents::comparison
