// The fixed texts of the work-plan selection contract and of its task text.
#pragma once

#include <array>
#include <string_view>

namespace vask::turns::selection::internal {

extern const std::array<std::string_view, 23> kWorkPlanInstructions;
// On the cloud every answer must carry suggestions: the first sentence becomes the second.
extern const std::string_view kOptionalFollowUpSentence;
extern const std::string_view kCloudFollowUpSentence;
extern const std::string_view kAttachmentInstruction;
extern const std::string_view kTaggedConversationInstruction;
extern const std::string_view kReferenceEvidenceTaskPrefix;
// Followed directly by the identity sentence.
extern const std::string_view kUntaggedBaseTask;
extern const std::string_view kReferenceRuleAuthority;
extern const std::string_view kReferenceRuleIndex;
extern const std::string_view kReferenceRuleToolProtocol;
extern const std::string_view kReferenceRuleDirectAnswer;

}  // namespace vask::turns::selection::internal
