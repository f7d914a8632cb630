// Small rules the turn pipeline applies between its stages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/chat_records.hpp"
#include "foundation/cancellation.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::pipeline {

// The capability a turn names when it has none of its own.
inline constexpr std::string_view kFallbackCapability = "turn.explanation";

// The newest assistant message that is not blank and holds no model protocol markup: its content's
// head of at most 8,192 bytes, cut at a character boundary; none when no message qualifies.
std::optional<std::string> recent_assistant_text(
    std::span<const data::ChatMessageRecord> history);

// The requested limit, or `maximum` when none is requested, kept within 4,096..`maximum`.
// `maximum` below 4,096 is treated as 4,096.
// The error a failed model call of the turn reports: the turn's cancellation ("turn_cancelled" at
// "execution") when the turn was cancelled, whatever the call itself said, else `error`.
ChatTurnError model_call_failure(ChatTurnError error,
                                 const foundation::CancellationToken& cancellation,
                                 std::string_view turn_id);

std::uint32_t clamp_token_limit(std::optional<std::uint32_t> requested, std::uint32_t maximum);

// The refusal of a broken tools lock: "turn_runtime_unavailable" at "tools".
ChatTurnError tools_lock_unavailable(std::string_view turn_id);

}  // namespace vask::turns::pipeline
