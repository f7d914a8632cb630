// The window of recent conversation that the content model sees when it writes a turn's final
// answer: the newest user and assistant messages, each cut to its last bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/chat_records.hpp"

namespace vask::turns::selection {

inline constexpr std::size_t kSynthesisHistoryMaxEntries = 16;

struct SynthesisHistoryEntry {
  data::MessageRole role = data::MessageRole::user;  // user or assistant
  std::string text;

  friend bool operator==(const SynthesisHistoryEntry&, const SynthesisHistoryEntry&) = default;
};

// Newest first: up to 16 user and assistant messages of `history` (oldest first), leaving out
// system and tool messages and assistant messages holding model protocol markup. The message
// whose id equals `marked_message_id` is shown in its tidied form; every text keeps at most its
// last `per_message_bytes` bytes (the caller clamps the budget), starting on a character.
std::vector<SynthesisHistoryEntry> synthesis_history_window(
    std::span<const data::ChatMessageRecord> history,
    const std::optional<std::string>& marked_message_id, std::size_t per_message_bytes);

}  // namespace vask::turns::selection
