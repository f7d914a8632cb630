#include "turns/runtime/routing_conversation.hpp"

#include <algorithm>

#include "foundation/unicode_text.hpp"
#include "turns/answers/protocol_markup.hpp"
#include "turns/text_bounds.hpp"

namespace vask::turns::runtime {

std::vector<routing::RoutingConversationMessage> routing_conversation(
    std::span<const data::ChatMessageRecord> messages) {
  std::vector<routing::RoutingConversationMessage> kept;
  std::size_t candidates = 0;
  std::size_t budget = kRoutingConversationBytes;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (candidates == kRoutingConversationMessages || budget == 0) break;
    const data::ChatMessageRecord& message = *it;
    const bool user = message.role == data::MessageRole::user;
    if (!user && message.role != data::MessageRole::assistant) continue;
    if (!user && answers::has_model_protocol_markup(message.content)) continue;
    ++candidates;
    std::string cut = bounded_head(message.content, budget);
    if (foundation::trim_white_space(cut).empty()) continue;
    budget -= cut.size();
    kept.push_back({user ? routing::RoutingConversationRole::user
                         : routing::RoutingConversationRole::assistant,
                    std::move(cut)});
  }
  std::ranges::reverse(kept);
  return kept;
}

}  // namespace vask::turns::runtime
