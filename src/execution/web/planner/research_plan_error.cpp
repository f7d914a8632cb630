#include "execution/web/planner/research_plan_error.hpp"

namespace vask::execution::web::planner {

std::string_view message_of(ResearchPlanError error) {
  switch (error) {
    using enum ResearchPlanError;
    case UnsupportedSchema: return "research plan schema is unsupported";
    case InvalidIdentity: return "research plan identity is invalid";
    case InvalidBounds: return "research plan bounds are invalid";
    case InvalidProposition: return "research proposition is invalid";
    case InvalidQuery: return "research query is invalid";
    case InvalidQueryPropositionBinding: return "research query proposition binding is invalid";
    case InvalidTrustedFactReference: return "research trusted fact reference is invalid";
    case InvalidOutput: return "research output is invalid";
  }
  return "research output is invalid";
}

}  // namespace vask::execution::web::planner
