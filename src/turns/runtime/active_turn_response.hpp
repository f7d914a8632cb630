// The answer of a turn as it streams: each piece of answer text goes to the main window as the
// event "turn:response_delta" while the text and the time to its first piece are kept, so that the
// end of the completion can check that the user saw exactly the answer the turn completes with.
//
// Thread safety: sinks may run on the model's output thread while the turn thread waits; the
// state's mutex is never held while an event is emitted.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::turns::runtime {

// Receives one piece of answer text.
using DeltaSink = std::function<void(std::string_view piece)>;

struct StreamedResponse {
  std::string text;
  std::optional<std::uint64_t> first_delta_latency_ms;  // absent when no piece arrived
};

class ActiveTurnResponse {
 public:
  // An empty response whose clock starts now.
  static ActiveTurnResponse start();

  // A sink that appends each non-empty piece and emits it, with the session, the turn and the
  // provenance of the writing model, through `emitter`. Empty pieces are ignored. Several sinks
  // of one response share its text.
  DeltaSink ipc_delta_sink(EventEmitter emitter, std::string session_id, std::string turn_id,
                           foundation::Json provenance) const;

  // The streamed text and first-delta latency. Errors: "turn_response_stream_mismatch" at stage
  // "synthesis" when the streamed text differs from `final_text` byte for byte.
  std::expected<StreamedResponse, ChatTurnError> finish(std::string_view final_text,
                                                        std::optional<std::string_view> turn_id)
      const;

 private:
  struct State;
  ActiveTurnResponse(std::shared_ptr<State> state, std::chrono::steady_clock::time_point started)
      : state_(std::move(state)), started_(started) {}

  std::shared_ptr<State> state_;
  std::chrono::steady_clock::time_point started_;
};

// Records "turn.response_stream.completed" (level debug): the turn digest, the route ("local" or
// "cloud") and the first-delta latency, or null. Logging failures are ignored.
void record_response_stream_metrics(const TurnRuntime& runtime, std::string_view turn_id,
                                    std::string_view route,
                                    std::optional<std::uint64_t> first_delta_latency_ms);

}  // namespace vask::turns::runtime
