// The fail-closed boundary every parser of a tool-proposal answer runs behind. A fault inside the
// parser (an exception escaping it) never ends the turn's process and never reaches a log: its
// payload is dropped unread, one activity event with digests and labels only is written, and the
// turn gets "turn_tool_proposal_parser_panicked". While a thread is inside a boundary the
// process's terminate report is silenced for that thread, so even a fault that cannot be caught
// (one escaping a noexcept function) prints nothing of the model's text.
//
// Thread safety: any number of threads may be inside boundaries at once; the silencing applies to
// the parsing thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "launch/activity_logger.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::answers {

// What the boundary's event says about the parse; all borrowed for the call.
struct ParseLabels {
  std::string_view turn_id;
  std::uint64_t model_step = 0;
  std::string_view parse_stage;   // e.g. "registered_standard", "research_query_coverage_repair"
  std::string_view attempt_kind;  // "initial", "coverage_recovery" or "reauthorization"
  std::string_view contract_digest;
  std::string_view schema_digest;
};

// Whether the calling thread is inside a boundary now.
bool inside_parse_boundary();

namespace internal {

// Installs the silencing terminate handler once per process, marks the thread as inside a
// boundary, and restores the mark it found when destroyed.
class ParseBoundaryScope {
 public:
  ParseBoundaryScope();
  ~ParseBoundaryScope();
  ParseBoundaryScope(const ParseBoundaryScope&) = delete;
  ParseBoundaryScope& operator=(const ParseBoundaryScope&) = delete;

 private:
  bool was_inside_;
};

// Writes the fault event (best effort) and returns the turn error.
ChatTurnError parser_fault(const std::shared_ptr<launch::ActivityLogger>& logger,
                           const ParseLabels& labels);

}  // namespace internal

// Runs `parser()` and returns its result unchanged, or the coded turn error when it faulted.
template <class Parser>
std::expected<std::invoke_result_t<Parser>, ChatTurnError> parse_with_fail_closed_boundary(
    const std::shared_ptr<launch::ActivityLogger>& logger, const ParseLabels& labels,
    Parser&& parser) {
  {
    internal::ParseBoundaryScope scope;
    try {
      return std::forward<Parser>(parser)();
    } catch (...) {
      // The payload may quote model text: it is dropped without being looked at.
    }
  }
  return std::unexpected(internal::parser_fault(logger, labels));
}

}  // namespace vask::turns::answers
