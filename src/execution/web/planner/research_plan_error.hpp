// The one error of research plan checking, one byte wide, with its fixed display texts. Callers in
// other areas wrap the text in their own coded errors.
#pragma once

#include <cstdint>
#include <string_view>

namespace vask::execution::web::planner {

enum class ResearchPlanError : std::uint8_t {
  UnsupportedSchema,
  InvalidIdentity,
  InvalidBounds,
  InvalidProposition,
  InvalidQuery,
  InvalidQueryPropositionBinding,
  InvalidTrustedFactReference,
  InvalidOutput,
};

// The display text, e.g. "research plan bounds are invalid".
std::string_view message_of(ResearchPlanError error);

}  // namespace vask::execution::web::planner
