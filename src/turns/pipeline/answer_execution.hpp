// The accepted plan made executable for the answer: the answer model, the context segments the
// content model reads, the plan digest, the execution context and the execution receipts.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "data/store/data_store.hpp"
#include "foundation/json.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/pipeline/turn_context.hpp"
#include "turns/pipeline/turn_planning.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::pipeline {

struct AcceptedExecution {
  std::string content_model_id;  // the answer model: the route's cloud model, else the local one
  std::string plan_digest;
  routing::TurnExecutionContext execution;
  // {"acceptedTurnPlan": {plan, planDigest}} and, after a capability selection, its receipts
  // under "capabilitySelection".
  foundation::Json receipts;
};

// The segments in order: the trusted facts behind the plan's references, then the e-mail draft
// response context for a native-effect plan whose only capability is "apple.mail.draft".
// Errors: the cloud route's "turn_cloud_not_configured" at "preflight"; the store's at
// "trusted_fact_resolution"; "turn_pipeline_unavailable" at "preflight" for a launcher turn that
// carries its clipboard (no launcher exists to check it); "turn_plan_digest_failed" and
// "turn_execution_envelope_invalid" at "routing".
std::expected<AcceptedExecution, ChatTurnError> accept_execution(
    const data::store::DataStore& store, const SubmitChatTurnRequest& request,
    const TurnContext& context, const PlannedTurn& planned);

}  // namespace vask::turns::pipeline
