// Who the user is and which agent speaks, for a turn's content-model calls: the labelled context
// segments (profile, agent, project instructions, working scratchpad) and the personal context
// object that the selection contract and the tool proposal contract carry as "personalContext".
// Pure builders over records the caller has read.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "data/agent_records.hpp"
#include "data/profile_records.hpp"
#include "data/project_records.hpp"
#include "foundation/json.hpp"
#include "routing/contracts.hpp"

namespace vask::turns::selection {

inline constexpr std::string_view kUserProfileSegmentId = "user-profile";
inline constexpr std::string_view kAgentInstructionsSegmentId = "agent-instructions";
inline constexpr std::string_view kProjectInstructionsSegmentId = "project-instructions";
inline constexpr std::string_view kProjectScratchpadSegmentId = "project-working-scratchpad";

// The seventeen-line profile text, or nothing when every value line is empty (ends with ": ").
std::optional<routing::ContextSegment> user_profile_context_segment(
    const data::ProfileSettings& profile);

// The nine-line text of the active agent, its texts cleaned of legacy protocol sections.
routing::ContextSegment agent_instructions_context_segment(const data::AgentRecord& agent);

// In order: the profile segment, the extra segment, the agent's, the project's instructions (when
// not blank, verbatim) and the scratchpad (when not blank, with a lead-in line; its digest is
// the markdown's). Never fails.
std::vector<routing::ContextSegment> context_segments(
    const std::optional<data::ProfileSettings>& profile,
    const std::optional<routing::ContextSegment>& extra_segment,
    const std::optional<data::AgentRecord>& agent,
    const std::optional<data::ProjectRecord>& project,
    const std::optional<data::ProjectScratchpadRecord>& scratchpad);

// {"user", "agent", "segments"}: the non-blank preferences and name, the agent's persona with its
// saved memories (from the ambient memory segment) or null, and the profile and agent segments
// unless omitted (on-device content models). Never fails.
foundation::Json selection_personal_context(
    const data::ProfileSettings& profile, const std::optional<data::AgentRecord>& agent,
    bool omit_segments, const std::optional<routing::ContextSegment>& ambient_memory_segment);

}  // namespace vask::turns::selection
