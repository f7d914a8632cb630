// The Office structure a user literally asked for (title, headings, exact sentences, formulas),
// bound to an Office proposal under "requestedOfficeStructure". Closed records: unknown keys,
// missing required keys and wrong kinds are refused.
#pragma once

#include <array>
#include <optional>
#include <vector>
#include <string>

#include "foundation/record.hpp"

namespace vask::execution::compilers {

// One text of the user's request to be met word for word.
struct VerbatimRequestConstraintV1 {
  std::string value;

  friend bool operator==(const VerbatimRequestConstraintV1&,
                         const VerbatimRequestConstraintV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record("VerbatimRequestConstraintV1",
                         required(&VerbatimRequestConstraintV1::value, "value"));
  }

  // Reads every element of an array in order; the first refused element refuses the list.
  static foundation::Result<std::vector<VerbatimRequestConstraintV1>> list_from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<std::vector<VerbatimRequestConstraintV1>>(json);
  }
};

enum class RequestedFormulaKindV1 { aggregate_sum, percentage_of, total_of };
constexpr auto enum_texts(RequestedFormulaKindV1) {
  using enum RequestedFormulaKindV1;
  return std::to_array<foundation::EnumText<RequestedFormulaKindV1>>(
      {{aggregate_sum, "aggregate_sum"}, {percentage_of, "percentage_of"}, {total_of, "total_of"}});
}

struct RequestedFormulaConstraintV1 {
  VerbatimRequestConstraintV1 requestPhrase;
  RequestedFormulaKindV1 kind = RequestedFormulaKindV1::aggregate_sum;
  std::optional<VerbatimRequestConstraintV1> percentage;

  friend bool operator==(const RequestedFormulaConstraintV1&,
                         const RequestedFormulaConstraintV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RequestedFormulaConstraintV1;
    return closed_record("RequestedFormulaConstraintV1",
                         required(&T::requestPhrase, "requestPhrase"), required(&T::kind, "kind"),
                         optional(&T::percentage, "percentage"));
  }

  // Reads every element of an array in order; the first refused element refuses the list.
  static foundation::Result<std::vector<RequestedFormulaConstraintV1>> list_from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<std::vector<RequestedFormulaConstraintV1>>(json);
  }
};

struct RequestedOfficeStructureV1 {
  std::optional<VerbatimRequestConstraintV1> title;
  std::vector<VerbatimRequestConstraintV1> headings;
  std::vector<VerbatimRequestConstraintV1> exactSentences;
  std::vector<RequestedFormulaConstraintV1> formulas;

  friend bool operator==(const RequestedOfficeStructureV1&,
                         const RequestedOfficeStructureV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RequestedOfficeStructureV1;
    return closed_record("RequestedOfficeStructureV1", optional(&T::title, "title"),
                         required(&T::headings, "headings"),
                         defaulted(&T::exactSentences, "exactSentences"),
                         defaulted(&T::formulas, "formulas"));
  }

  static foundation::Result<RequestedOfficeStructureV1> from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<RequestedOfficeStructureV1>(json);
  }
};

}  // namespace vask::execution::compilers
