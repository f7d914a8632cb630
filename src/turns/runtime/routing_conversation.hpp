// The short recent conversation that routing and capability selection see.
#pragma once

#include <span>
#include <vector>

#include "data/chat_records.hpp"
#include "routing/contracts.hpp"

namespace vask::turns::runtime {

inline constexpr std::size_t kRoutingConversationMessages = 16;
inline constexpr std::size_t kRoutingConversationBytes = 8192;

// From the newest message back: user and assistant messages (not assistant messages carrying
// model protocol markup), at most 16 of them and 8,192 bytes in all, each cut on a character
// boundary to the budget left; a message blank after cutting counts but gives nothing. Oldest
// first. `messages` are oldest first.
std::vector<routing::RoutingConversationMessage> routing_conversation(
    std::span<const data::ChatMessageRecord> messages);

}  // namespace vask::turns::runtime
