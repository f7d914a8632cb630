#include "turns/pipeline/research_evidence_replies.hpp"

#include "turns/research/research_semantic_synthesis.hpp"

namespace vask::turns::pipeline {
namespace {

constexpr std::string_view kCompactSelectionUnavailable = "compact selection is unavailable";

}  // namespace

std::expected<foundation::Json, std::string> ProductResearchEvidenceReplies::compact_selection_contract(
    foundation::Json, const foundation::Json&, bool, const std::optional<answers::ResponseShapeV1>&) {
  return std::unexpected(std::string(kCompactSelectionUnavailable));
}

std::expected<foundation::Json, std::string> ProductResearchEvidenceReplies::research_final_contract(
    foundation::Json contract, const foundation::Json& mapping, const foundation::Json& context,
    const std::optional<answers::ResponseShapeV1>& shape) {
  return runtime::require_autonomous_research_final_response(contract, context, mapping, shape);
}

CompactSelectionVerdict ProductResearchEvidenceReplies::parse_and_validate_compact_selection_response(
    std::string_view, const foundation::Json&, bool) {
  return CompactSelectionRejection{std::string(kCompactSelectionUnavailable)};
}

std::expected<std::string, std::string>
ProductResearchEvidenceReplies::render_compact_selection_response(const CompactSelectionAnswer&) {
  return std::unexpected(std::string(kCompactSelectionUnavailable));
}

std::expected<ResearchSynthesisAnswer, std::string>
ProductResearchEvidenceReplies::parse_and_validate_research_semantic_response(
    std::string_view reply, const foundation::Json& mapping, const foundation::Json& context) {
  auto validated = runtime::parse_and_validate_research_semantic_response(reply, context, mapping);
  if (!validated) return std::unexpected(std::move(validated.error()));
  return ResearchSynthesisAnswer{std::move(validated->final_response),
                                 std::move(validated->response_shape_evidence),
                                 std::move(validated->presented_selection)};
}

}  // namespace vask::turns::pipeline
