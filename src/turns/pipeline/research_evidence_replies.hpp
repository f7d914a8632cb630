// The research evidence behind a research turn's closing step: the synthesis contract over the
// turn's projection and accepted mapping, and the check of the model's cited answer. Compact
// selections over bounded retrieval results are not built yet: their members refuse.
#pragma once

#include "turns/pipeline/autonomous_step_context.hpp"

namespace vask::turns::pipeline {

class ProductResearchEvidenceReplies final : public ResearchEvidenceReplies {
 public:
  std::expected<foundation::Json, std::string> compact_selection_contract(
      foundation::Json contract, const foundation::Json& authority, bool refinement_permitted,
      const std::optional<answers::ResponseShapeV1>& shape) override;
  std::expected<foundation::Json, std::string> research_final_contract(
      foundation::Json contract, const foundation::Json& mapping, const foundation::Json& context,
      const std::optional<answers::ResponseShapeV1>& shape) override;
  CompactSelectionVerdict parse_and_validate_compact_selection_response(
      std::string_view reply, const foundation::Json& authority,
      bool refinement_permitted) override;
  std::expected<std::string, std::string> render_compact_selection_response(
      const CompactSelectionAnswer& answer) override;
  std::expected<ResearchSynthesisAnswer, std::string> parse_and_validate_research_semantic_response(
      std::string_view reply, const foundation::Json& mapping,
      const foundation::Json& context) override;
};

}  // namespace vask::turns::pipeline
