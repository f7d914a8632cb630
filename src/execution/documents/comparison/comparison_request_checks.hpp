// The bounds a comparison request must keep, and the pinning of the documents it names: their
// identity (content digest and metadata digest) is captured when the comparison is resolved and
// must still hold, byte for byte, when it is executed or verified.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "data/store/data_store.hpp"
#include "data/store/projects/project_document_sources.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/documents/comparison/comparison_requests.hpp"

namespace vask::execution::documents::comparison {

// Errors: kComparisonArgumentsInvalid unless there are 2 to 5 pairwise different document ids of
// 17 to 96 bytes beginning with "project_document_", at most 12 focus terms and 12 metrics, each
// non-blank after trimming, at most 100 bytes and free of control characters.
std::expected<void, std::string> validate_request(const ProjectDocumentComparisonRequest& request);

// The identity of each source, in source order; the metadata digest is SHA-256 of the metadata's
// compact JSON in declared key order.
std::vector<ExpectedDocument> expected_comparison_documents(
    const std::vector<data::store::ProjectDocumentSource>& sources);

// The failure of the comparison capabilities with `code`: fixed message, outcome known.
direct::NativeExecutionFailure failure(std::string_view code);

// The resolved documents loaded again, in the order of `documentIds`, when each still matches its
// expected document. Errors (failures): kComparisonSourcesUnavailable when the store cannot load
// them, kComparisonSourcesChanged when any identity or the count differs. Changes nothing.
std::expected<std::vector<data::store::ProjectDocumentSource>, direct::NativeExecutionFailure>
verified_sources(const data::store::DataStore& store, const ResolvedDocumentComparison& resolved);

}  // namespace vask::execution::documents::comparison
