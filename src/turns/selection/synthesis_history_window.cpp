#include "turns/selection/synthesis_history_window.hpp"

#include "turns/answers/protocol_markup.hpp"
#include "turns/answers/response_sanitising.hpp"
#include "turns/model_history_content.hpp"
#include "turns/text_bounds.hpp"

namespace vask::turns::selection {

std::vector<SynthesisHistoryEntry> synthesis_history_window(
    std::span<const data::ChatMessageRecord> history,
    const std::optional<std::string>& marked_message_id, std::size_t per_message_bytes) {
  using data::MessageRole;
  std::vector<SynthesisHistoryEntry> window;
  for (auto message = history.rbegin();
       message != history.rend() && window.size() < kSynthesisHistoryMaxEntries; ++message) {
    if (message->role != MessageRole::user && message->role != MessageRole::assistant) continue;
    if (message->role == MessageRole::assistant &&
        answers::has_model_protocol_markup(message->content)) {
      continue;
    }
    const bool marked = marked_message_id && *marked_message_id == message->message_id;
    window.push_back(
        {message->role, bounded_tail(model_history_content(*message, marked), per_message_bytes)});
  }
  return window;
}

}  // namespace vask::turns::selection
