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


// The local compact contract's instructions that are not work-plan instructions: its first,
// sixth, seventh and ninth.
extern const std::array<std::string_view, 4> kLocalCompactOwnInstructions;
extern const std::string_view kOutputFormatPlan;
extern const std::string_view kOutputFormatOptional;
extern const std::string_view kOutputFormatRequestedStructure;

// One worked example: the request, an optional saved memory shown before it, and the answer
// (a direct final response, or the capability to select).
struct SelectionExampleText {
  std::string_view request;
  std::string_view memory;
  std::string_view final_response;
  std::string_view capability_id;
};
extern const std::array<SelectionExampleText, 12> kSelectionExamples;

}  // namespace vask::turns::selection::internal
