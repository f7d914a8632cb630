#include "turns/pipeline/start_envelope.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vask::turns::pipeline {
namespace {

using explicit_tags::ExplicitTagId;
using foundation::Json;
using routing::RoutingTarget;
using routing::TurnOutputKind;

constexpr const char* kToolTurn = "an atomic tool turn requires one model-authored initialProposal";
constexpr const char* kNoToolTurn =
    "an atomic no-tool turn requires one model-authored finalResponse and no initialProposal";
constexpr const char* kStrayProposal =
    "an initialProposal is valid only for one accepted atomic capability";

explicit_tags::ResolvedExplicitTags tagged(ExplicitTagId tag) {
  explicit_tags::ResolvedExplicitTags tags;
  tags.binding.tags = {tag};
  tags.primary_tag = tag;
  return tags;
}

TEST(StartEnvelopeTest, EachKindOfStartCarriesOnlyWhatItsPlanAdmits) {
  const Json arguments{{"path", "~/Documents"}};
  struct Case {
    const char* name;
    std::vector<std::string> required;
    TurnOutputKind kind;
    std::optional<explicit_tags::ResolvedExplicitTags> tags;
    bool proposal;
    bool answer;
    bool image_on_device;
    std::optional<std::string> atomic;  // the atomic start's capability
    const char* error;                  // null: accepted
  };
  const Case cases[] = {
      {"tagged files with arguments", {"files.list"}, TurnOutputKind::native_effect,
       tagged(ExplicitTagId::files), true, false, false, "files.list", nullptr},
      {"tagged files without arguments", {"files.list"}, TurnOutputKind::native_effect,
       tagged(ExplicitTagId::files), false, false, false, std::nullopt, kToolTurn},
      {"tagged files answering directly", {"files.list"}, TurnOutputKind::native_effect,
       tagged(ExplicitTagId::files), true, true, false, std::nullopt, kToolTurn},
      {"one capability with arguments", {"files.read"}, TurnOutputKind::native_effect,
       std::nullopt, true, false, false, "files.read", nullptr},
      {"one capability with arguments and an answer", {"files.read"},
       TurnOutputKind::native_effect, std::nullopt, true, true, false, std::nullopt, kToolTurn},
      {"two capabilities with arguments", {"files.list", "files.read"},
       TurnOutputKind::native_effect, std::nullopt, true, false, false, std::nullopt,
       kStrayProposal},
      {"two capabilities without arguments", {"files.list", "files.read"},
       TurnOutputKind::native_effect, std::nullopt, false, false, false, std::nullopt, nullptr},
      {"a direct answer", {}, TurnOutputKind::conversational_prose, std::nullopt, false, true,
       false, std::nullopt, nullptr},
      {"no tool and no answer", {}, TurnOutputKind::conversational_prose, std::nullopt, false,
       false, false, std::nullopt, kNoToolTurn},
      {"no tool, an answer and arguments", {}, TurnOutputKind::rendered_structured_text,
       std::nullopt, true, true, false, std::nullopt, kNoToolTurn},
      // The device reads the image when it answers: an ordinary turn.
      {"an image on the device", {}, TurnOutputKind::conversational_prose, std::nullopt, false,
       false, true, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    selection::ModelTurnStart start;
    if (c.proposal) start.initial_proposal_arguments = arguments;
    if (c.answer) start.final_response = "Here it is.";
    routing::TurnPlan plan;
    plan.required_capability_ids = c.required;
    plan.output_kind = c.kind;
    auto checked = check_start_envelope({.start = start,
                                         .plan = plan,
                                         .tags = c.tags,
                                         .target = RoutingTarget::active_on_device,
                                         .has_image_attachment = c.image_on_device},
                                        true, "turn-1");
    if (c.error) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().code, "turn_start_envelope_invalid");
      EXPECT_EQ(checked.error().stage, "routing");
      EXPECT_EQ(checked.error().diagnostic, c.error);
      continue;
    }
    ASSERT_TRUE(checked) << checked.error().diagnostic;
    ASSERT_EQ(checked->atomic_start.has_value(), c.atomic.has_value());
    if (c.atomic) {
      EXPECT_EQ(checked->atomic_start->capability_id, *c.atomic);
      EXPECT_EQ(checked->atomic_start->arguments, arguments);
    }
  }
}

TEST(StartEnvelopeTest, ATaggedTurnRunsItsTagsInOrderWhateverItsStart) {
  explicit_tags::ResolvedExplicitTags mail = tagged(ExplicitTagId::mail);
  mail.source_tag = ExplicitTagId::contact;
  mail.binding.tags = {ExplicitTagId::mail, ExplicitTagId::contact};
  routing::TurnPlan plan;
  plan.required_capability_ids = {"apple.contacts.lookup", "apple.mail.draft"};
  plan.output_kind = TurnOutputKind::native_effect;
  selection::ModelTurnStart start;
  start.selection.response_shape = answers::ResponseShapeV1{};
  // Without a planning receipt the start is not checked.
  auto checked = check_start_envelope(
      {.start = start, .plan = plan, .tags = mail, .target = RoutingTarget::configured_cloud},
      false, "turn-1");
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->explicit_tag_sequence,
            (std::vector<std::string>{"apple.contacts.lookup", "apple.mail.draft"}));
  EXPECT_FALSE(checked->atomic_start);
  EXPECT_FALSE(checked->diagnose_bound);
  EXPECT_EQ(checked->response_shape, start.selection.response_shape);

  plan.required_capability_ids = {"system.diagnostics"};
  const std::optional diagnose = tagged(ExplicitTagId::diagnose);
  auto diagnosed = check_start_envelope(
      {.start = start, .plan = plan, .tags = diagnose, .target = RoutingTarget::active_on_device},
      false, "turn-1");
  ASSERT_TRUE(diagnosed);
  EXPECT_TRUE(diagnosed->diagnose_bound);
  EXPECT_EQ(diagnosed->explicit_tag_sequence, (std::vector<std::string>{"system.diagnostics"}));

  const std::optional<explicit_tags::ResolvedExplicitTags> untagged;
  auto plain = check_start_envelope(
      {.start = start, .plan = plan, .tags = untagged, .target = RoutingTarget::active_on_device},
      false, "turn-1");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->explicit_tag_sequence);
}

}  // namespace
}  // namespace vask::turns::pipeline
