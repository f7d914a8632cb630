// The message lists an answer contract and the chat history reach the content models as: the
// on-device model's history is budgeted by its context, a cloud model's by a fixed ceiling unless
// the caller asks for a context budget.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/chat_records.hpp"
#include "inference/contracts/completion_request.hpp"

namespace vask::turns::runtime {

// The on-device model's context when no limit is given.
inline constexpr std::uint32_t kDefaultLocalContextTokens = 32768;

// The contract and the history for a cloud model: no output reservation, the latest user message
// as stored.
std::vector<inference::contracts::LocalChatMessage> cloud_messages(
    std::string_view contract, std::span<const data::ChatMessageRecord> history);

// The contract and the history for the on-device model within `context_limit_tokens`
// (kDefaultLocalContextTokens when absent) less `output_reservation_tokens`; `reformat_latest_user`
// tidies a long latest user message.
std::vector<inference::contracts::LocalChatMessage> local_messages(
    std::string_view contract, std::span<const data::ChatMessageRecord> history,
    std::optional<std::uint32_t> context_limit_tokens, std::uint32_t output_reservation_tokens,
    bool reformat_latest_user);

// The contract and the history budgeted by `context_limit_tokens` when `local_model` is set, by
// the fixed ceiling otherwise; no output reservation, the latest user message as stored.
std::vector<inference::contracts::LocalChatMessage> cloud_messages_with_context_budget(
    std::string_view contract, std::span<const data::ChatMessageRecord> history, bool local_model,
    std::uint32_t context_limit_tokens);

}  // namespace vask::turns::runtime
