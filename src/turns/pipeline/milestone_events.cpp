#include "turns/pipeline/milestone_events.hpp"

#include <utility>

namespace vask::turns::pipeline {

using foundation::Json;

RuntimeMilestoneObserver::RuntimeMilestoneObserver(std::string session_id, std::string turn_id,
                                                   runtime::EventEmitter emitter)
    : session_id_(std::move(session_id)),
      turn_id_(std::move(turn_id)),
      emitter_(std::move(emitter)) {}

void RuntimeMilestoneObserver::step_started(std::size_t step_index,
                                            std::optional<std::size_t> total_steps,
                                            std::string_view tool_name) {
  Json payload = Json::object();
  payload["sessionId"] = session_id_;
  payload["turnId"] = turn_id_;
  payload["stepIndex"] = step_index;
  payload["totalSteps"] = total_steps ? Json(*total_steps) : Json(nullptr);
  payload["toolName"] = tool_name;
  emit(kStepStartedEvent, std::move(payload));
}

void RuntimeMilestoneObserver::step_completed(std::size_t step_index, std::string_view tool_name,
                                              bool success) {
  Json payload = Json::object();
  payload["sessionId"] = session_id_;
  payload["turnId"] = turn_id_;
  payload["stepIndex"] = step_index;
  payload["toolName"] = tool_name;
  payload["success"] = success;
  emit(kStepCompletedEvent, std::move(payload));
}

void RuntimeMilestoneObserver::finalized() {
  Json payload = Json::object();
  payload["sessionId"] = session_id_;
  payload["turnId"] = turn_id_;
  emit(kFinalizedEvent, std::move(payload));
}

void RuntimeMilestoneObserver::emit(std::string_view event, Json payload) const {
  if (emitter_) emitter_(event, std::move(payload));
}

}  // namespace vask::turns::pipeline
