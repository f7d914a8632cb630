// A verifier's report on one call (what it observed and whether that is what the expectations
// describe) and the failure detail that semantic evidence records for a check that did not hold.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::postconditions {

struct PostconditionEvidence {
  std::string verifier_id;  // must equal the expectation set's verifier id
  bool verified = false;
  // Normally an object; its boolean members "artifactCreated", "proposalMatched",
  // "requestedStructureMatched" and "visualQualificationPassed" are lifted into the semantic
  // evidence.
  foundation::Json observed;

  // Reads the report as an older receipt stores it: all three members required, others ignored.
  // Errors: the record reader's.
  static foundation::Result<PostconditionEvidence> from_json_value(const foundation::Json& json) {
    return foundation::read_json_value<PostconditionEvidence>(json);
  }

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = PostconditionEvidence;
    return open_record("PostconditionEvidence", required(&T::verifier_id, "verifierId"),
                       required(&T::verified, "verified"), required(&T::observed, "observed"));
  }
};

struct PostconditionFailureDetail {
  std::string code;  // e.g. "semantic_postcondition_failed"
  std::optional<std::string>
      field;  // the member concerned, e.g. "observed"; written null if absent

  friend bool operator==(const PostconditionFailureDetail&,
                         const PostconditionFailureDetail&) = default;

  // Reads one detail: "code" a string, "field" a string, null or missing; other members refused.
  // Errors: the record reader's.
  static foundation::Result<PostconditionFailureDetail> from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<PostconditionFailureDetail>(json);
  }

  // Reads a JSON array of details in order; the first element that fails refuses the list.
  static foundation::Result<std::vector<PostconditionFailureDetail>> list_from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<std::vector<PostconditionFailureDetail>>(json);
  }

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = PostconditionFailureDetail;
    return closed_record("PostconditionFailureDetail", required(&T::code, "code"),
                         optional(&T::field, "field"));
  }
};

}  // namespace vask::execution::postconditions
