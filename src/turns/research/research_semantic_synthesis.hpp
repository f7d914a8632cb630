// The final answer of a research turn: the synthesis contract the content model answers under
// (the accepted evidence mapping, the bounded research result, the answer schema and the rules),
// and the check of its answer. An answer passes only when the mapping it was written against is
// still canonical, every web link it shows points at evidence bound to a supported proposition,
// and every supported proposition is cited by an inline link. A qualified selection's answer also
// orders the candidates its evidence supports, from which the presented selection is built.
// Pure; any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "routing/facts/presented_selection.hpp"
#include "turns/answers/response_shape.hpp"
#include "turns/research/research_evidence_adjudication.hpp"

namespace vask::turns::runtime {

inline constexpr std::string_view kResearchSynthesisContract = "vask.research_semantic_synthesis.v2";

// The synthesis contract for `projection` and its accepted `mapping`, with the autonomous
// messages of `context` and the turn's response shape applied. A projection without a selection
// mode (plain research) is answered like a verified comparison: a final response alone; a
// qualified selection also orders the candidates of its selection authority.
// Errors: the sentences of the policy, the adjudication, the authority and the response shape, or
// "the adjudicated research evidence mapping is not canonical",
// "the research synthesis selection mode is invalid".
std::expected<foundation::Json, std::string> require_autonomous_research_final_response(
    const foundation::Json& context, const foundation::Json& projection,
    const foundation::Json& mapping, const std::optional<answers::ResponseShapeV1>& shape);

struct ValidatedResearchSemanticResponse {
  std::string final_response;  // as parsed, untrimmed
  std::optional<answers::ResponseShapeEvidenceV1> response_shape_evidence;
  ValidatedSupportedResearchBindings supported_bindings;
  // A qualified selection's options in the model's order; absent in other modes.
  std::optional<routing::facts::TrustedPresentedSelection> presented_selection;
};

// Reads the model's `reply` (optionally inside one ``` or ```json fence) and checks it against
// `projection` and the accepted `mapping`. Errors: the fixed sentence of the first check that
// fails, for example "the research final response cites an unbound HTTP source".
std::expected<ValidatedResearchSemanticResponse, std::string>
parse_and_validate_research_semantic_response(std::string_view reply,
                                              const foundation::Json& projection,
                                              const foundation::Json& mapping);

}  // namespace vask::turns::runtime
