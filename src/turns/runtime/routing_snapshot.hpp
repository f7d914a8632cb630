// The turn snapshot routing sees: the prompt, the project binding as a digested text, the bounded
// recent conversation, the attachments' metadata, which models are configured, whether the turn
// stays on the device, whether the network is available, and one source label per piece of
// context, each bound to its content by a digest.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "attachments/attachment_records.hpp"
#include "data/chat_records.hpp"
#include "routing/contracts.hpp"
#include "turns/runtime/session_turn_context.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::runtime {

// Puts `label` into the snapshot's labels: it replaces a label of the same segment id in place,
// else it is appended. Every label enters a snapshot through here, so a segment id is listed once.
void put_source_label(routing::TurnSnapshot& snapshot, routing::SourceLabel label);

// Builds the snapshot of a turn. `messages` are the session's stored messages, oldest first;
// messages of the request's own turn id are left out of the conversation, the context estimate
// and the continuation check, so that a repeated turn sees the snapshot its first attempt saw.
// `selected_folder` is the canonical path of the folder picked for the turn, as bytes. The
// network is false while air-gap mode is on, else the reachability check's answer.
routing::TurnSnapshot build_snapshot(const SubmitChatTurnRequest& request,
                                     const SessionTurnContext& context,
                                     std::string_view manifest_version,
                                     std::span<const attachments::contracts::PersistedAttachment>
                                         attachments,
                                     std::span<const data::ChatMessageRecord> messages,
                                     const std::optional<std::string>& selected_folder);

// As build_snapshot, with the network availability given.
routing::TurnSnapshot build_snapshot_with_network(
    const SubmitChatTurnRequest& request, const SessionTurnContext& context,
    std::string_view manifest_version,
    std::span<const attachments::contracts::PersistedAttachment> attachments,
    std::span<const data::ChatMessageRecord> messages,
    const std::optional<std::string>& selected_folder, bool network_available);

// The cloud context budget: the session's limit clamped to 4,096..32,768, less 1,536; 31,232
// without a limit.
std::uint64_t context_budget_tokens(std::optional<std::uint32_t> limit);

}  // namespace vask::turns::runtime
