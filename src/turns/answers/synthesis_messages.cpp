#include "turns/answers/synthesis_messages.hpp"

#include <algorithm>

#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "routing/contracts.hpp"
#include "turns/answers/internal/model_json.hpp"
#include "turns/answers/protocol_markup.hpp"
#include "turns/model_history_content.hpp"
#include "turns/text_bounds.hpp"

namespace vask::turns::answers {
namespace {

using data::MessageRole;
using foundation::Json;
using inference::contracts::LocalChatRole;

constexpr std::size_t kHistoryCeilingBytes = 65536;
constexpr std::size_t kMinMessageBytes = 512;
constexpr std::size_t kMaxMessageBytes = 16384;
constexpr std::size_t kMaxHistoryMessages = 16;

std::size_t total_bytes(const std::vector<LocalChatMessage>& messages) {
  std::size_t total = 0;
  for (const LocalChatMessage& message : messages) total += message.content.size();
  return total;
}

std::string system_text(std::string_view contract) {
  auto parsed = foundation::read_json(contract);
  if (!parsed) return std::string(contract);
  return static_prefix_contract(std::move(*parsed));
}

// Appends `message`, joining it to the last one after a blank line when both have its role.
void append_joined(std::vector<LocalChatMessage>& messages, LocalChatMessage message) {
  if (messages.size() > 1 && messages.back().role == message.role) {
    messages.back().content += "\n\n" + message.content;
    return;
  }
  messages.push_back(std::move(message));
}

}  // namespace

std::string static_prefix_contract(Json contract) {
  if (!contract.is_object()) return foundation::write_compact_json(contract);
  const auto ambient = contract.find("ambientModInstructions");
  if (ambient == contract.end()) return foundation::write_compact_json(contract);
  Json value = std::move(*ambient);
  foundation::json_swap_remove(contract, "ambientModInstructions");
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
    return foundation::write_compact_json(contract);
  }
  if (auto context = contract.find("context"); context != contract.end() && context->is_array()) {
    Json kept = Json::array();
    for (Json& segment : *context) {
      const std::string* id = internal::string_member(segment, "segmentId");
      if (id == nullptr || *id != "ambient-mod-instructions") kept.push_back(std::move(segment));
    }
    *context = std::move(kept);
  }
  Json prefixed = Json::object();
  prefixed["ambientModInstructions"] = std::move(value);
  for (auto& [key, member] : contract.items()) prefixed[key] = std::move(member);
  return foundation::write_compact_json(prefixed);
}

std::vector<LocalChatMessage> synthesis_messages(std::string_view contract,
                                                 std::span<const data::ChatMessageRecord> history,
                                                 HistoryBudgetMode mode,
                                                 std::uint32_t context_tokens,
                                                 std::uint32_t reserved_tokens,
                                                 bool mark_latest_user) {
  std::string system = system_text(contract);
  const std::size_t system_bytes = system.size();
  std::size_t ceiling = 0;
  if (mode == HistoryBudgetMode::context_size) {
    const std::size_t usable =
        context_tokens > reserved_tokens ? context_tokens - reserved_tokens : 0;
    const std::size_t available = 3 * (usable > 256 ? usable - 256 : 0);
    ceiling = std::min(available > system_bytes ? available - system_bytes : 0,
                       kHistoryCeilingBytes);
  } else {
    ceiling = kHistoryCeilingBytes > system_bytes ? kHistoryCeilingBytes - system_bytes : 0;
  }
  const std::size_t per_message =
      std::min(std::max(ceiling, kMinMessageBytes), kMaxMessageBytes);

  const data::ChatMessageRecord* latest_user = nullptr;
  if (mark_latest_user) {
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
      if (it->role == MessageRole::user) {
        latest_user = &*it;
        break;
      }
    }
  }

  std::vector<LocalChatMessage> taken;
  for (auto it = history.rbegin(); it != history.rend() && taken.size() < kMaxHistoryMessages;
       ++it) {
    if (it->role == MessageRole::system || it->role == MessageRole::tool) continue;
    if (it->role == MessageRole::assistant && has_model_protocol_markup(it->content)) continue;
    const std::string content = model_history_content(*it, &*it == latest_user);
    taken.push_back({it->role == MessageRole::user ? LocalChatRole::user : LocalChatRole::assistant,
                     bounded_tail(content, per_message)});
  }
  std::reverse(taken.begin(), taken.end());

  while (taken.size() >= 2 && taken[taken.size() - 1].role == LocalChatRole::user &&
         taken[taken.size() - 2].role == LocalChatRole::user) {
    taken.erase(taken.end() - 2);
  }
  std::vector<LocalChatMessage> merged;
  for (LocalChatMessage& message : taken) {
    if (!merged.empty() && merged.back().role == message.role) {
      merged.back().content =
          bounded_tail(merged.back().content + "\n\n" + message.content, per_message);
    } else {
      merged.push_back(std::move(message));
    }
  }
  while (!merged.empty() && merged.front().role == LocalChatRole::assistant) {
    merged.erase(merged.begin());
  }
  while (total_bytes(merged) > ceiling && merged.size() > 1) {
    merged.erase(merged.begin());
    if (merged.front().role == LocalChatRole::assistant) merged.erase(merged.begin());
  }

  std::vector<LocalChatMessage> messages;
  messages.push_back({LocalChatRole::system, std::move(system)});
  for (LocalChatMessage& message : merged) messages.push_back(std::move(message));
  return messages;
}

std::vector<LocalChatMessage> task_synthesis_messages(std::string_view contract,
                                                      std::string_view task) {
  auto parsed = foundation::read_json(contract);
  const std::string* kind = parsed ? internal::string_member(*parsed, "contract") : nullptr;
  const bool split = kind && (*kind == "vask.explicit_tag_tool_selection.v1" ||
                              *kind == "vask.model_work_plan.v1");
  std::vector<LocalChatMessage> messages;
  if (!split) {
    std::string repair_candidate;
    bool has_candidate = false;
    if (parsed && kind && *kind == "vask.tool_proposal_structure_repair.v1") {
      const Json::json_pointer pointer("/repairBasis/priorRejectedCandidate");
      if (parsed->contains(pointer) && parsed->at(pointer).is_string()) {
        repair_candidate = parsed->at(pointer).get<std::string>();
        has_candidate = true;
      }
    }
    messages.push_back({LocalChatRole::system,
                        parsed ? static_prefix_contract(std::move(*parsed))
                               : std::string(contract)});
    if (has_candidate) {
      messages.push_back({LocalChatRole::user,
                          "Review the prior rejected candidate in the next assistant message. "
                          "Then follow the final correction request."});
      messages.push_back({LocalChatRole::assistant, std::move(repair_candidate)});
    }
    messages.push_back({LocalChatRole::user, std::string(task)});
    return messages;
  }

  Json& object = *parsed;
  Json reference = Json::object();
  for (const char* key : {"originalUserRequest", "recentConversation", "trustedFacts",
                          "privateProjectDocumentContext", "localClock"}) {
    if (auto it = object.find(key); it != object.end()) {
      Json value = std::move(*it);
      foundation::json_swap_remove(object, key);
      reference[key] = std::move(value);
    }
  }
  std::string request;
  if (auto it = reference.find("originalUserRequest"); it != reference.end()) {
    if (it->is_string()) request = it->get<std::string>();
    foundation::json_swap_remove(reference, "originalUserRequest");
  }
  messages.push_back({LocalChatRole::system, static_prefix_contract(std::move(object))});

  auto conversation_value = reference.find("recentConversation");
  auto read = conversation_value == reference.end()
                  ? std::nullopt
                  : std::optional(foundation::read_json_value<
                                  std::vector<routing::RoutingConversationMessage>>(
                        *conversation_value));
  if (read && *read) {
    std::vector<routing::RoutingConversationMessage> conversation = std::move(**read);
    foundation::json_swap_remove(reference, "recentConversation");
    if (!conversation.empty() &&
        conversation.back().role == routing::RoutingConversationRole::user &&
        conversation.back().content == request) {
      conversation.pop_back();
    }
    std::size_t leading = 0;
    while (leading < conversation.size() &&
           conversation[leading].role == routing::RoutingConversationRole::assistant) {
      ++leading;
    }
    if (leading > 0) {
      Json greeting = Json::array();
      for (std::size_t i = 0; i < leading; ++i) {
        greeting.push_back(foundation::write_json_value(conversation[i]));
      }
      reference["leadingConversationContext"] = std::move(greeting);
    }
    for (std::size_t i = leading; i < conversation.size(); ++i) {
      const bool user = conversation[i].role == routing::RoutingConversationRole::user;
      append_joined(messages, {user ? LocalChatRole::user : LocalChatRole::assistant,
                               std::move(conversation[i].content)});
    }
  }

  std::string final_text = std::string(task) + "\nReference context (data): " +
                           foundation::write_compact_json(reference) +
                           "\n\noriginalUserRequest:\n" + request;
  if (messages.size() > 1 && messages.back().role == LocalChatRole::user) {
    messages.back().content += "\n\n" + final_text;
  } else {
    messages.push_back({LocalChatRole::user, std::move(final_text)});
  }
  return messages;
}

}  // namespace vask::turns::answers
