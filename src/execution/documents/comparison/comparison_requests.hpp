// The requests of a document comparison: the model's arguments of the two comparison
// capabilities, the checked request they become, and the resolved comparison that pins the
// project, the documents and their identities until execution and verification.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "execution/documents/comparison/comparison_records.hpp"
#include "foundation/record.hpp"

namespace vask::execution::documents::comparison {

inline constexpr std::string_view kCompareContractClausesCapabilityId =
    "document.project.compare_contract_clauses";
inline constexpr std::string_view kVendorComparisonMatrixCapabilityId =
    "document.project.generate_vendor_comparison_matrix";

inline constexpr std::string_view kComparisonArgumentsInvalid =
    "document_comparison_arguments_invalid";
inline constexpr std::string_view kComparisonSourcesUnavailable =
    "document_comparison_sources_unavailable";
inline constexpr std::string_view kComparisonSourcesChanged = "document_comparison_sources_changed";

// The clause comparison's arguments; focus terms are read and then not used.
struct CompareContractClausesArguments {
  std::string doc_a_id;
  std::string doc_b_id;
  std::vector<std::string> focus_terms;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CompareContractClausesArguments;
    return closed_record("CompareContractClausesArguments", required(&T::doc_a_id, "docAId"),
                         required(&T::doc_b_id, "docBId"),
                         defaulted(&T::focus_terms, "focusTerms"));
  }
};

struct VendorComparisonMatrixArguments {
  std::vector<std::string> document_ids;
  std::vector<std::string> metrics;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = VendorComparisonMatrixArguments;
    return closed_record("VendorComparisonMatrixArguments",
                         required(&T::document_ids, "documentIds"),
                         defaulted(&T::metrics, "metrics"));
  }
};

struct ProjectDocumentComparisonRequest {
  std::vector<std::string> document_ids;
  std::vector<std::string> focus_terms;
  std::vector<std::string> metrics;
};

struct ResolvedDocumentComparison {
  std::string project_id;
  std::vector<std::string> document_ids;
  std::vector<std::string> focus_terms;  // normalised
  std::vector<std::string> metrics;      // normalised
  std::vector<ExpectedDocument> expected_documents;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedDocumentComparison;
    return closed_record("ResolvedDocumentComparison", required(&T::project_id, "projectId"),
                         required(&T::document_ids, "documentIds"),
                         required(&T::focus_terms, "focusTerms"),
                         required(&T::metrics, "metrics"),
                         required(&T::expected_documents, "expectedDocuments"));
  }
};

}  // namespace vask::execution::documents::comparison
