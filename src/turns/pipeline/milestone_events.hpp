// The events that show a running turn's tool steps in the main window: each milestone of the tool
// loop becomes one event with a small JSON payload. They are advisory: a turn never depends on
// their delivery.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::pipeline {

inline constexpr std::string_view kStepStartedEvent = "turn:step_started";
inline constexpr std::string_view kStepCompletedEvent = "turn:step_completed";
inline constexpr std::string_view kFinalizedEvent = "turn:finalized";

// Sends the milestones of one turn through the runtime's event emitter, in the order raised.
class RuntimeMilestoneObserver {
 public:
  RuntimeMilestoneObserver(std::string session_id, std::string turn_id,
                           runtime::EventEmitter emitter);

  // {"sessionId", "turnId", "stepIndex", "totalSteps" (null when unknown), "toolName"}.
  void step_started(std::size_t step_index, std::optional<std::size_t> total_steps,
                    std::string_view tool_name);
  // {"sessionId", "turnId", "stepIndex", "toolName", "success"}.
  void step_completed(std::size_t step_index, std::string_view tool_name, bool success);
  // {"sessionId", "turnId"}.
  void finalized();

 private:
  void emit(std::string_view event, foundation::Json payload) const;

  std::string session_id_;
  std::string turn_id_;
  runtime::EventEmitter emitter_;
};

}  // namespace vask::turns::pipeline
