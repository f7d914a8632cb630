#include "turns/research/research_adjudication_projection.hpp"

#include "turns/research/internal/json_members.hpp"
#include "turns/research/research_evidence_adjudication.hpp"

namespace vask::turns::runtime {

std::expected<void, std::string_view> apply_research_evidence_adjudication_to_projection(
    foundation::Json& projection, const foundation::Json& mapping,
    const std::vector<std::string>& unsupported_required) {
  using Refusal = std::unexpected<std::string_view>;
  const auto output = research_adjudication_output_from_mapping(mapping);
  if (!output) return Refusal(output.error());
  const TextSet supported(output->supported_proposition_ids.begin(),
                          output->supported_proposition_ids.end());
  const TextSet expected(unsupported_required.begin(), unsupported_required.end());
  if (expected.size() != unsupported_required.size()) {
    return Refusal("the unsupported required proposition list contains duplicates");
  }
  if (!projection.is_object()) return Refusal("the projected research result is not an object");
  const auto coverage = projection.find("coverage");
  if (coverage == projection.end() || !coverage->is_array()) {
    return Refusal("the projected research coverage is unavailable");
  }

  TextSet computed;
  for (foundation::Json& row : *coverage) {
    const std::string* id = internal::string_member(row, "propositionId");
    if (id == nullptr) continue;
    const bool covered = supported.contains(*id);
    const foundation::Json* required = internal::member(row, "required");
    const bool is_required = required == nullptr || !required->is_boolean() || required->get<bool>();
    if (is_required && !covered) computed.insert(*id);
    row["covered"] = covered;
  }
  if (computed != expected) return Refusal("the adjudicated unsupported proposition set is inconsistent");

  projection["semanticEvidenceMapping"] = mapping;
  projection["semanticEvidenceAdjudicated"] = true;
  const bool complete = expected.empty();
  projection["completionStatus"] = complete ? "complete" : "evidence_insufficient";
  projection["failureCode"] = complete ? foundation::Json(nullptr)
                                       : foundation::Json("research_semantic_evidence_insufficient");
  projection["researchDisposition"] = complete ? "SUPPORTED_ANSWER" : "EVIDENCE_UNAVAILABLE";
  return {};
}

}  // namespace vask::turns::runtime
