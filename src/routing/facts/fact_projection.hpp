// The short form in which carried facts are shown to the content model: identifiers and value,
// without provenance.
#pragma once

#include <span>
#include <string>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/facts/trusted_fact.hpp"

namespace vask::routing::facts {

struct ModelFactProjection {
  std::string fact_id;
  std::string subject_id;
  std::string field_id;
  TrustedFactValue value;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModelFactProjection;
    return closed_record("ModelFactProjection", required(&T::fact_id, "factId"),
                         required(&T::subject_id, "subjectId"), required(&T::field_id, "fieldId"),
                         required(&T::value, "value"));
  }
};

// A JSON array with one object per fact, in the given order: factId, subjectId, fieldId, value.
foundation::Json project_facts_for_model(std::span<const TrustedFact> facts);

}  // namespace vask::routing::facts
