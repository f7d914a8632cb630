// The labelled context segments a chat turn gives the content model: the user's profile, the
// air-gap notice, the project's instructions and working scratchpad, and the attachments within a
// shared byte budget.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "data/agent_records.hpp"
#include "data/profile_records.hpp"
#include "data/project_records.hpp"
#include "routing/contracts.hpp"

namespace vask::turns::runtime {

// What all attachments of a turn may add to the content context, in bytes.
inline constexpr std::size_t kAttachmentContextBudgetBytes = 12288;

// In order, each only when it has something to say: "user-profile", "air-gap-mode",
// "project-instructions", "project-working-scratchpad", then one segment per attachment, each
// attachment given the remaining budget shared among those still to go. The active agent's
// segment follows the air-gap notice.
std::vector<routing::ContextSegment> content_context(
    const std::optional<data::ProjectRecord>& project,
    const std::optional<data::ProjectScratchpadRecord>& scratchpad,
    const std::optional<data::AgentRecord>& agent,
    std::span<const attachments::contracts::PersistedAttachment> attachments,
    const data::ProfileSettings& profile, bool air_gap_mode);

}  // namespace vask::turns::runtime
