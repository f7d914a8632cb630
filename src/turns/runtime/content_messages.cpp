#include "turns/runtime/content_messages.hpp"

#include "turns/answers/synthesis_messages.hpp"

namespace vask::turns::runtime {

using answers::HistoryBudgetMode;
using inference::contracts::LocalChatMessage;

std::vector<LocalChatMessage> cloud_messages(std::string_view contract,
                                             std::span<const data::ChatMessageRecord> history) {
  return answers::synthesis_messages(contract, history, HistoryBudgetMode::fixed_ceiling,
                                     kDefaultLocalContextTokens, 0, false);
}

std::vector<LocalChatMessage> local_messages(std::string_view contract,
                                             std::span<const data::ChatMessageRecord> history,
                                             std::optional<std::uint32_t> context_limit_tokens,
                                             std::uint32_t output_reservation_tokens,
                                             bool reformat_latest_user) {
  return answers::synthesis_messages(contract, history, HistoryBudgetMode::context_size,
                                     context_limit_tokens.value_or(kDefaultLocalContextTokens),
                                     output_reservation_tokens, reformat_latest_user);
}

std::vector<LocalChatMessage> cloud_messages_with_context_budget(
    std::string_view contract, std::span<const data::ChatMessageRecord> history, bool local_model,
    std::uint32_t context_limit_tokens) {
  return answers::synthesis_messages(
      contract, history,
      local_model ? HistoryBudgetMode::context_size : HistoryBudgetMode::fixed_ceiling,
      context_limit_tokens, 0, false);
}

}  // namespace vask::turns::runtime
