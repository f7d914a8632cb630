// The vendor matrix of a comparison: for each metric (the caller's, else three built-in ones,
// extended with the row labels of the documents' tables) one short value per document, taken from
// the first table row that mentions the metric or else from the matching segments of the first
// piece that mentions it or a keyword of its group. Pure functions.
#pragma once

#include <string>
#include <vector>

#include "data/store/projects/project_document_sources.hpp"
#include "execution/documents/comparison/comparison_records.hpp"
#include "execution/documents/comparison/section_views.hpp"

namespace vask::execution::documents::comparison {

// The caller's metrics normalised (or "payment terms", "liability cap", "rates and fees"), then
// each table row label (first non-blank cell in header order, first 40 rows of each table) whose
// normalised form is neither empty nor already listed, as written; at most 60 entries.
std::vector<std::string> matrix_metrics(const std::vector<std::string>& metrics,
                                        const std::vector<data::store::ProjectDocumentSource>& sources);

// One row per metric among the first 60 that has a non-empty value for some document, with one
// value per source in input order. `views[i]` are the pieces of `sources[i]`.
// Requires: views.size() == sources.size().
std::vector<ComparisonMatrixRow> matrix_rows(
    const std::vector<std::string>& metrics,
    const std::vector<data::store::ProjectDocumentSource>& sources,
    const std::vector<std::vector<SectionView>>& views);

}  // namespace vask::execution::documents::comparison
