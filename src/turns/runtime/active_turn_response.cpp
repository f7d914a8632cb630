#include "turns/runtime/active_turn_response.hpp"

#include <mutex>
#include <utility>

#include "foundation/digest.hpp"
#include "turns/runtime/turn_closing.hpp"

namespace vask::turns::runtime {

struct ActiveTurnResponse::State {
  std::mutex mutex;
  std::optional<std::uint64_t> first_delta_latency_ms;
  std::string text;
};

ActiveTurnResponse ActiveTurnResponse::start() {
  return ActiveTurnResponse(std::make_shared<State>(), std::chrono::steady_clock::now());
}

DeltaSink ActiveTurnResponse::ipc_delta_sink(EventEmitter emitter, std::string session_id,
                                             std::string turn_id,
                                             foundation::Json provenance) const {
  return [state = state_, started = started_, emitter = std::move(emitter),
          session_id = std::move(session_id), turn_id = std::move(turn_id),
          provenance = std::move(provenance)](std::string_view piece) {
    if (piece.empty()) return;
    {
      std::lock_guard lock(state->mutex);
      if (!state->first_delta_latency_ms) {
        state->first_delta_latency_ms = elapsed_ms_since(started);
      }
      state->text.append(piece);
    }
    foundation::Json payload = foundation::Json::object();
    payload["sessionId"] = session_id;
    payload["turnId"] = turn_id;
    payload["delta"] = std::string(piece);
    payload["responseModelProvenance"] = provenance;
    if (emitter) emitter("turn:response_delta", std::move(payload));
  };
}

std::expected<StreamedResponse, ChatTurnError> ActiveTurnResponse::finish(
    std::string_view final_text, std::optional<std::string_view> turn_id) const {
  std::lock_guard lock(state_->mutex);
  if (state_->text != final_text) {
    return std::unexpected(ChatTurnError::make(
        "turn_response_stream_mismatch", "synthesis", turn_id,
        "the direct response stream did not match the completed model output"));
  }
  return StreamedResponse{state_->text, state_->first_delta_latency_ms};
}

void record_response_stream_metrics(const TurnRuntime& runtime, std::string_view turn_id,
                                    std::string_view route,
                                    std::optional<std::uint64_t> first_delta_latency_ms) {
  foundation::Json fields = foundation::Json::object();
  fields["turnDigest"] = foundation::sha256_hex(turn_id);
  fields["route"] = std::string(route);
  fields["latencyMs"] =
      first_delta_latency_ms ? foundation::Json(*first_delta_latency_ms) : foundation::Json();
  launch::ActivityLogger::record_best_effort(runtime.activity_logger(),
                                             launch::ActivityLogLevel::debug, "turns.runtime",
                                             "turn.response_stream.completed", fields);
}

}  // namespace vask::turns::runtime
