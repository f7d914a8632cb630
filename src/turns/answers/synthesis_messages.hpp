// The message lists a contract reaches the content model as: an answer synthesis (the contract as
// the system message, then a bounded tail of the chat history) and a contract task (the contract,
// optional prior conversation and one final user message with the task). Both serve the on-device
// model and the cloud providers alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/chat_records.hpp"
#include "foundation/json.hpp"
#include "inference/contracts/completion_request.hpp"

namespace vask::turns::answers {

using inference::contracts::LocalChatMessage;

// How the history budget is derived: from the model's context size, or a fixed 65,536-byte
// ceiling.
enum class HistoryBudgetMode : std::uint8_t { context_size, fixed_ceiling };

// The contract with a non-empty "ambientModInstructions" moved to the front (its context segments
// dropped, as the instructions then stand first); an empty or absent one is left out. The member
// is removed by moving the last member into its place. Compact JSON text.
std::string static_prefix_contract(foundation::Json contract);

// The system message (the contract through static_prefix_contract, or the text unchanged when it
// is not JSON) and at most 16 of the newest user and assistant messages of `history` (oldest
// first), each cut to its newest bytes: per message min(max(T, 512), 16,384) bytes, all together T
// bytes, where T is min(3 x (context - reserved - 256) - system bytes, 65,536) in context-size
// mode and 65,536 - system bytes in fixed-ceiling mode. Assistant messages with protocol markup
// are skipped, a trailing run of user messages keeps its newest, neighbours of one role are
// merged, and the list starts with a user message.
std::vector<LocalChatMessage> synthesis_messages(std::string_view contract,
                                                 std::span<const data::ChatMessageRecord> history,
                                                 HistoryBudgetMode mode,
                                                 std::uint32_t context_tokens,
                                                 std::uint32_t reserved_tokens,
                                                 bool mark_latest_user);

// The system message, the prior conversation of a tool-selection or work-plan contract (its
// reference data moved into the final user message), and the task.
std::vector<LocalChatMessage> task_synthesis_messages(std::string_view contract,
                                                      std::string_view task);

}  // namespace vask::turns::answers
