// The source links shown under the sections of a source-backed Word document: per section, its
// index and the links (source identity, title, address). Closed records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::execution::compilers {

struct DocumentSourceLinkV2 {
  std::string evidenceId;
  std::string title;
  std::string canonicalUrl;

  friend bool operator==(const DocumentSourceLinkV2&, const DocumentSourceLinkV2&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentSourceLinkV2;
    return closed_record("DocumentSourceLinkV2", required(&T::evidenceId, "evidenceId"),
                         required(&T::title, "title"), required(&T::canonicalUrl, "canonicalUrl"));
  }
};

struct DocumentSectionSourceLinksV2 {
  std::uint16_t sectionIndex = 0;
  std::vector<DocumentSourceLinkV2> links;

  friend bool operator==(const DocumentSectionSourceLinksV2&,
                         const DocumentSectionSourceLinksV2&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentSectionSourceLinksV2;
    return closed_record("DocumentSectionSourceLinksV2",
                         required(&T::sectionIndex, "sectionIndex"), required(&T::links, "links"));
  }

  static foundation::Result<DocumentSectionSourceLinksV2> from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<DocumentSectionSourceLinksV2>(json);
  }

  static foundation::Result<std::vector<DocumentSectionSourceLinksV2>> list_from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<std::vector<DocumentSectionSourceLinksV2>>(json);
  }
};

}  // namespace vask::execution::compilers
