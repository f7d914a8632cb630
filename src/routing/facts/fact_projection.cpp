#include "routing/facts/fact_projection.hpp"

namespace vask::routing::facts {

foundation::Json project_facts_for_model(std::span<const TrustedFact> facts) {
  foundation::Json projected = foundation::Json::array();
  for (const TrustedFact& fact : facts) {
    projected.push_back(foundation::write_json_value(
        ModelFactProjection{fact.fact_id, fact.subject_id, fact.field_id, fact.value}));
  }
  return projected;
}

}  // namespace vask::routing::facts
