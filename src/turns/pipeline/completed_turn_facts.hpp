// The trusted facts a completed turn without native results carries forward: the numbers the user
// wrote, the prompt itself and the answer bound to both.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/clock.hpp"
#include "routing/facts/trusted_fact.hpp"
#include "routing/facts/trusted_fact_set.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

struct CompletedTurnFacts {
  routing::facts::TrustedFactSet set;
  std::string digest;
};

// The verified user facts (as many as fit beside the prompt and the answer), the prompt fact
// (its digest form when the prompt itself is refused) and the answer bound to their source
// digests. When the set is too large, the last user fact goes first and the answer is bound
// again. Errors: "turn_trusted_fact_invalid" at "trusted_fact_persistence".
std::expected<CompletedTurnFacts, ChatTurnError> completed_turn_facts(
    const SubmitChatTurnRequest& request, std::vector<routing::facts::TrustedFact> user_facts,
    std::string_view answer, const foundation::Clock& clock);

}  // namespace vask::turns::pipeline
