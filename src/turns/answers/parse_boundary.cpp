#include "turns/answers/parse_boundary.hpp"

#include <cstdlib>
#include <exception>
#include <mutex>

namespace vask::turns::answers {
namespace {

thread_local bool redact_tool_proposal_panic = false;

std::once_flag install_tool_proposal_panic_hook;
std::terminate_handler previous_terminate_handler = nullptr;

// Silent on a thread inside a boundary; elsewhere the handler that was installed before.
[[noreturn]] void redacting_terminate_handler() {
  if (!redact_tool_proposal_panic && previous_terminate_handler != nullptr) {
    previous_terminate_handler();
  }
  std::abort();
}

}  // namespace

bool inside_parse_boundary() { return redact_tool_proposal_panic; }

namespace internal {

ParseBoundaryScope::ParseBoundaryScope() : was_inside_(redact_tool_proposal_panic) {
  std::call_once(install_tool_proposal_panic_hook, [] {
    previous_terminate_handler = std::set_terminate(redacting_terminate_handler);
  });
  redact_tool_proposal_panic = true;
}

ParseBoundaryScope::~ParseBoundaryScope() { redact_tool_proposal_panic = was_inside_; }

ChatTurnError parser_fault(const std::shared_ptr<launch::ActivityLogger>& logger,
                           const ParseLabels& labels) {
  foundation::Json fields = foundation::Json::object();
  fields["turnId"] = std::string(labels.turn_id);
  fields["modelStep"] = labels.model_step;
  fields["parseStage"] = std::string(labels.parse_stage);
  fields["attemptKind"] = std::string(labels.attempt_kind);
  fields["contractDigest"] = std::string(labels.contract_digest);
  fields["schemaDigest"] = std::string(labels.schema_digest);
  launch::ActivityLogger::record_best_effort(logger, launch::ActivityLogLevel::error,
                                             "turns.runtime", "turn.tool_proposal_parser_panicked",
                                             fields);
  return ChatTurnError::make("turn_tool_proposal_parser_panicked", "tool_proposal",
                             labels.turn_id, "the structured tool proposal parser failed closed");
}

}  // namespace internal
}  // namespace vask::turns::answers
