#include "turns/internal/foreign_records.hpp"

#include <utility>

#include "foundation/record_errors.hpp"
#include "routing/turn_plan.hpp"
#include "turns/turn_evidence.hpp"

namespace vask::turns {

foundation::Status check_carried_records(const TurnEvidence& evidence) {
  if (evidence.turn_plan) {
    auto plan = routing::read_optional_turn_plan(*evidence.turn_plan);
    if (!plan) return std::unexpected(std::move(plan.error()));
  }
  for (const foundation::Json& source : evidence.public_sources) {
    if (!source.is_object() && !source.is_array()) {
      return foundation::record_errors::not_a_record(source, "PublicSourceEvidence");
    }
  }
  return {};
}

}  // namespace vask::turns
