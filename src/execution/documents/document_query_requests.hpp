// The requests of the document query capabilities as a model writes them: a section query of one
// local document, and a question about the current project's documents. Unknown keys refused.
#pragma once

#include <string>

#include "foundation/record.hpp"

namespace vask::execution::documents {

// "document.local.query_section".
struct DocumentQueryRequest {
  std::string document_id;
  std::string section_query;

  friend bool operator==(const DocumentQueryRequest&, const DocumentQueryRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentQueryRequest;
    return closed_record("DocumentQueryRequest", required(&T::document_id, "documentId"),
                         required(&T::section_query, "sectionQuery"));
  }
};

// "document.project.query".
struct ProjectDocumentQueryRequest {
  std::string question;

  friend bool operator==(const ProjectDocumentQueryRequest&,
                         const ProjectDocumentQueryRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProjectDocumentQueryRequest;
    return closed_record("ProjectDocumentQueryRequest", required(&T::question, "question"));
  }
};

}  // namespace vask::execution::documents
