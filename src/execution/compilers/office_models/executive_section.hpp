// The content records of the executive Word document: one section (heading, paragraphs, callout,
// bullets, table, page break) and its table. Plain values; the records accept any sizes, and the
// Word writer checks the limits of a valid document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::execution::compilers::docx_compiler {

// One table: column headings and rows of cell texts; a row may be shorter than the headings.
struct ExecutiveTable {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;

  friend bool operator==(const ExecutiveTable&, const ExecutiveTable&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExecutiveTable;
    return open_record("ExecutiveTable", required(&T::headers, "headers"),
                       required(&T::rows, "rows"));
  }
};

// One section. Every key is optional on input and unknown keys are ignored; `callout` and `table`
// take null as absent, any other member given as null is refused. Written with all seven keys.
struct ExecutiveSection {
  std::string heading;
  std::uint8_t headingLevel = 1;
  std::vector<std::string> paragraphs;
  std::optional<std::string> callout;
  std::vector<std::string> bullets;
  std::optional<ExecutiveTable> table;
  bool pageBreakBefore = false;

  friend bool operator==(const ExecutiveSection&, const ExecutiveSection&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExecutiveSection;
    return open_record("ExecutiveSection", defaulted(&T::heading, "heading"),
                       defaulted(&T::headingLevel, "headingLevel"),
                       defaulted(&T::paragraphs, "paragraphs"),
                       optional(&T::callout, "callout").position_may_be_missing(),
                       defaulted(&T::bullets, "bullets"),
                       optional(&T::table, "table").position_may_be_missing(),
                       defaulted(&T::pageBreakBefore, "pageBreakBefore"));
  }

  // Reads one section from an object or a positional array of at most seven values.
  static foundation::Result<ExecutiveSection> from_json_value(const foundation::Json& json) {
    return foundation::read_json_value<ExecutiveSection>(json);
  }

  // Reads every element of `json` (an array) in order; the first refused element refuses all.
  static foundation::Result<std::vector<ExecutiveSection>> list_from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<std::vector<ExecutiveSection>>(json);
  }
};

}  // namespace vask::execution::compilers::docx_compiler
