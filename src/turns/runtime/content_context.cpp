#include "turns/runtime/content_context.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "attachments/attachment_model_context.hpp"
#include "foundation/digest.hpp"
#include "turns/selection/personal_context.hpp"

namespace vask::turns::runtime {
namespace {

using routing::ContextSegment;

constexpr std::string_view kAirGapNotice =
    "Air-Gap Mode is ACTIVE: Web search and external network sockets are strictly disabled.";

}  // namespace

std::vector<ContextSegment> content_context(
    const std::optional<data::ProjectRecord>& project,
    const std::optional<data::ProjectScratchpadRecord>& scratchpad,
    const std::optional<data::AgentRecord>& agent,
    std::span<const attachments::contracts::PersistedAttachment> attachments,
    const data::ProfileSettings& profile, bool air_gap_mode) {
  std::optional<ContextSegment> air_gap;
  if (air_gap_mode) {
    air_gap = ContextSegment{"air-gap-mode", std::string(kAirGapNotice),
                             foundation::sha256_hex(kAirGapNotice)};
  }
  std::vector<ContextSegment> segments =
      selection::context_segments(profile, air_gap, agent, project, scratchpad);
  std::size_t budget = kAttachmentContextBudgetBytes;
  for (std::size_t i = 0; i < attachments.size() && budget > 0; ++i) {
    const std::size_t share = budget / (attachments.size() - i);
    auto rendered = attachments::contracts::model_context(attachments[i], share);
    if (!rendered) continue;
    budget -= std::min(budget, rendered->text.size());
    segments.push_back(ContextSegment{std::move(rendered->label), std::move(rendered->text),
                                      std::move(rendered->digest)});
  }
  return segments;
}

}  // namespace vask::turns::runtime
