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
  return {};
}

}  // namespace vask::turns
