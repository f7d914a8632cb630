// The evidence mapping a research turn makes itself, without asking the content model: every
// projected evidence record bound to every proposition it may support, each proposition classified
// by its thresholds, and each supported scalar proposition given a primary scalar atom. The
// mapping is then checked like any other. Pure; any thread.
#pragma once

#include <expected>
#include <string_view>

#include "foundation/json.hpp"
#include "turns/research/research_evidence_adjudication.hpp"

namespace vask::turns::runtime {

// The structural mapping of `projection`, validated against its policy. Each supported scalar
// proposition (by id) takes, in (evidence id, atom id) order over its bound records, the first
// atom no earlier proposition took; the ranking template prefers non-count atoms of the comparison
// policy's scale, unit and provider (when the atom names one), the sample-count template prefers
// count atoms, so that a rating and its review count read from one page bind two atoms. Errors: the policy's or the validation's
// sentence, or "a structurally supported scalar proposition has no typed scalar atom".
std::expected<ValidatedResearchEvidenceAdjudication, std::string_view>
structurally_bind_research_evidence(const foundation::Json& projection);

}  // namespace vask::turns::runtime
