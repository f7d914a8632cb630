#include "turns/pipeline/pipeline_helpers.hpp"

#include <algorithm>
#include <ranges>

#include "foundation/unicode_text.hpp"
#include "turns/answers/protocol_markup.hpp"
#include "turns/text_bounds.hpp"

namespace vask::turns::pipeline {
namespace {

constexpr std::size_t kRecentAssistantBytes = 8192;
constexpr std::uint32_t kMinimumTokenLimit = 4096;

}  // namespace

std::optional<std::string> recent_assistant_text(
    std::span<const data::ChatMessageRecord> history) {
  for (const data::ChatMessageRecord& message : std::views::reverse(history)) {
    if (message.role != data::MessageRole::assistant) continue;
    if (foundation::trim_white_space(message.content).empty()) continue;
    if (answers::has_model_protocol_markup(message.content)) continue;
    return bounded_head(message.content, kRecentAssistantBytes);
  }
  return std::nullopt;
}

std::uint32_t clamp_token_limit(std::optional<std::uint32_t> requested, std::uint32_t maximum) {
  const std::uint32_t ceiling = std::max(maximum, kMinimumTokenLimit);
  return std::clamp(requested.value_or(ceiling), kMinimumTokenLimit, ceiling);
}

ChatTurnError tools_lock_unavailable(std::string_view turn_id) {
  return ChatTurnError::make("turn_runtime_unavailable", "tools", turn_id,
                             "tools runtime lock is unavailable");
}

ChatTurnError model_call_failure(ChatTurnError error,
                                 const foundation::CancellationToken& cancellation,
                                 std::string_view turn_id) {
  if (!cancellation.is_cancelled()) return error;
  return ChatTurnError::make("turn_cancelled", "execution", turn_id,
                             "the active turn was cancelled");
}

}  // namespace vask::turns::pipeline
