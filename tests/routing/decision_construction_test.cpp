#include "routing/decision_construction.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "routing/decision_validation.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::routing {
namespace {

using testing::kRouterDigest;
using testing::manifest_with;
using testing::valid_snapshot;

std::vector<std::string> proposal_ids(const TurnDecision& decision) {
  std::vector<std::string> ids;
  for (const auto& proposal : decision.proposed_capabilities) ids.push_back(proposal.capability_id);
  return ids;
}

TurnDecision decide(const TurnSnapshot& snapshot, const CapabilityManifest& manifest) {
  TurnDecision decision =
      decision_for_target(snapshot, RoutingTarget::active_on_device,
                          snapshot_model_selected_public_capability(snapshot), kRouterDigest, manifest);
  EXPECT_TRUE(validate_turn_decision(snapshot, decision));
  return decision;
}

SourceLabel label(std::string segment, std::string type, std::string principal = "native") {
  return {std::move(segment), std::move(type), std::move(principal), std::nullopt};
}

TEST(DecisionConstructionTest, PlainSnapshotIsAConversationOverTheWholePrompt) {
  const TurnDecision decision = decide(valid_snapshot(), manifest_with({}));
  EXPECT_EQ(decision.mode, TurnMode::conversation);
  EXPECT_TRUE(decision.proposed_capabilities.empty());
  ASSERT_EQ(decision.normalized_goals.size(), 1U);
  EXPECT_EQ(decision.normalized_goals[0].source_spans[0], (SourceSpan{0, 11}));
  EXPECT_FALSE(decision.requires_fresh_information);
  EXPECT_EQ(decision_for_target(valid_snapshot(), RoutingTarget::configured_cloud, std::nullopt,
                                kRouterDigest, manifest_with({}))
                .reasoning_route,
            ReasoningRoute::cloud);
}

TEST(DecisionConstructionTest, TrustedLabelsBecomeProposals) {
  const CapabilityManifest manifest =
      manifest_with({"deliverables.export_executive_docx", "files.list", "web.public.research",
                     "files.read"},
                    {"document.local.query_section"});
  const AttachmentMetadata indexed{"a1", "application/pdf", 3, std::string(64, 'a'), true};
  const AttachmentMetadata plain{"a2", "application/pdf", 3, std::string(64, 'b'), false};
  struct Case {
    const char* name;
    std::vector<SourceLabel> labels;
    std::vector<AttachmentMetadata> attachments;
    std::vector<std::string> proposals;
    bool fresh;
  };
  const std::vector<Case> cases = {
      {"quick action wins over every other label",
       {label("quick-action-capability:deliverables.export_executive_docx",
              "native_quick_action_capability_selection"),
        label("picked", "native_folder_picker_selection"),
        label("model-work-plan:files.read", "active_content_model_plan")},
       {indexed},
       {"deliverables.export_executive_docx"},
       false},
      {"quick action for another capability is ignored",
       {label("quick-action-capability:files.read", "native_quick_action_capability_selection")},
       {},
       {},
       false},
      {"public research from the local model's plan",
       {label("model-work-plan:web.public.research", "active_content_model_plan",
              "configured_local_model")},
       {},
       {"web.public.research", "web.public.research"},
       true},
      {"public research from another principal",
       {label("model-work-plan:web.public.research", "active_content_model_plan", "other")},
       {},
       {"web.public.research"},
       false},
      {"an indexed attachment asks the product-only document query",
       {label("picked", "native_folder_picker_selection")},
       {plain, indexed},
       {"document.local.query_section", "files.list"},
       false},
      {"no indexed attachment",
       {},
       {plain},
       {},
       false},
  };
  for (const Case& test : cases) {
    TurnSnapshot snapshot = valid_snapshot();
    snapshot.source_labels.insert(snapshot.source_labels.end(), test.labels.begin(), test.labels.end());
    snapshot.attachments = test.attachments;
    const TurnDecision decision = decide(snapshot, manifest);
    EXPECT_EQ(proposal_ids(decision), test.proposals) << test.name;
    EXPECT_EQ(decision.requires_fresh_information, test.fresh) << test.name;
    EXPECT_EQ(decision.mode, test.proposals.empty() ? TurnMode::conversation : TurnMode::tool)
        << test.name;
  }
}

}  // namespace
}  // namespace vask::routing
