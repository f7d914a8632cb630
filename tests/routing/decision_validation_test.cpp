#include "routing/decision_validation.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::routing {
namespace {

using testing::valid_decision;
using testing::valid_snapshot;

constexpr const char* kDecisionText =
    R"({"schemaVersion":1,"turnId":"turn-1","reasoningRoute":"local","mode":"conversation",)"
    R"("normalizedGoals":[{"goalId":"g1","summary":"current user request","sourceSpans":[{)"
    R"("startUtf8":0,"endUtf8":11}]}],"proposedCapabilities":[],"requiresFreshInformation":false,)"
    R"("requiresVisibleBrowser":false,"nonCommandMentions":[],"ambiguities":[],"riskSignals":[],)"
    R"("routerModelId":"VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0","routerManifestDigest":)"
    R"("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})";
constexpr const char* kDecisionDigest =
    "e132793f7e390556b6957cb8d3ffb260204c0a5e249adfde7900c4d88c47ed84";

TEST(TurnDecisionTest, WritesTheFixedFormAndDigestsIt) {
  EXPECT_EQ(turn_decision_text(valid_decision()), kDecisionText);
  EXPECT_EQ(turn_decision_digest(valid_decision()).value(), kDecisionDigest);
}

TEST(TurnDecisionTest, ReadingDropsUnknownKeysAndRefusesBadValues) {
  foundation::Json json = foundation::read_json(kDecisionText).value();
  json["extra"] = true;
  const auto read = foundation::read_json_value<TurnDecision>(json);
  ASSERT_TRUE(read);
  EXPECT_EQ(turn_decision_digest(*read).value(), kDecisionDigest);

  const std::vector<std::function<void(foundation::Json&)>> breakers = {
      [](foundation::Json& j) { j.erase("riskSignals"); },
      [](foundation::Json& j) { j["reasoningRoute"] = "Local"; },
      [](foundation::Json& j) { j["mode"] = "chat"; },
      [](foundation::Json& j) { j["schemaVersion"] = 70000; },
  };
  for (const auto& breaker : breakers) {
    foundation::Json broken = foundation::read_json(kDecisionText).value();
    breaker(broken);
    EXPECT_FALSE(foundation::read_json_value<TurnDecision>(broken));
  }
}

struct DecisionCase {
  const char* name;
  std::string prompt;
  std::function<void(TurnDecision&)> change;
  const char* message;  // empty: valid
};

ProposedCapability capability(const char* id, const char* goal, std::vector<SourceSpan> spans) {
  return {id, goal, std::move(spans)};
}

TEST(TurnDecisionTest, ValidationAppliesEachRuleWithItsMessage) {
  const std::string ascii12 = "abcdefghijkl";
  const std::string mixed4 = "a\xC3\xA9z";  // a letter, a two-byte character, a letter
  const std::vector<DecisionCase> cases = {
      {"schema 2", "Hello there", [](TurnDecision& d) { d.schema_version = 2; },
       "routing schema version is unsupported"},
      {"other turn", "Hello there", [](TurnDecision& d) { d.turn_id = "turn-2"; },
       "decision turn does not match its trusted snapshot"},
      {"clarify with tool", "Hello there",
       [](TurnDecision& d) {
         d.reasoning_route = ReasoningRoute::clarify;
         d.mode = TurnMode::tool;
       },
       "clarification route and mode must be selected together"},
      {"clarify with clarification", "Hello there",
       [](TurnDecision& d) {
         d.reasoning_route = ReasoningRoute::clarify;
         d.mode = TurnMode::clarification;
         d.ambiguities = {"which_file"};
       },
       ""},
      {"deterministic conversation", "Hello there",
       [](TurnDecision& d) { d.reasoning_route = ReasoningRoute::deterministic; },
       "conversation mode requires a content-model route"},
      {"upper-case manifest digest", "Hello there",
       [](TurnDecision& d) { d.router_manifest_digest = std::string(64, 'A'); },
       "router model identity or manifest digest is invalid"},
      {"blank router model id", "Hello there", [](TurnDecision& d) { d.router_model_id = "  "; },
       "router model identity or manifest digest is invalid"},
      {"conversation with capability", "Hello there",
       [](TurnDecision& d) { d.proposed_capabilities = {capability("files.read", "g1", {{0, 5}})}; },
       "conversation mode cannot propose executable capabilities"},
      {"tool without capability", "Hello there", [](TurnDecision& d) { d.mode = TurnMode::tool; },
       "tool, workflow, and mixed modes require at least one capability"},
      {"deterministic tool", "Hello there",
       [](TurnDecision& d) {
         d.reasoning_route = ReasoningRoute::deterministic;
         d.mode = TurnMode::tool;
         d.proposed_capabilities = {capability("files.read", "g1", {{0, 5}})};
       },
       ""},
      {"clarification without ambiguity", "Hello there",
       [](TurnDecision& d) {
         d.reasoning_route = ReasoningRoute::clarify;
         d.mode = TurnMode::clarification;
       },
       "clarification mode requires ambiguities and cannot propose capabilities"},
      {"conversation needing fresh information", "Hello there",
       [](TurnDecision& d) { d.requires_fresh_information = true; },
       "conversation mode cannot claim fresh retrieval or a visible browser"},
      {"conversation needing the browser", "Hello there",
       [](TurnDecision& d) { d.requires_visible_browser = true; },
       "visible browser requirement must propose the visible browser capability"},
      {"browser without flag", "Hello there",
       [](TurnDecision& d) {
         d.mode = TurnMode::tool;
         d.proposed_capabilities = {capability("browser.visible.navigate", "g1", {{0, 5}})};
       },
       "the visible browser capability requires the visible browser flag"},
      {"browser with flag", "Hello there",
       [](TurnDecision& d) {
         d.mode = TurnMode::tool;
         d.requires_visible_browser = true;
         d.proposed_capabilities = {capability("browser.visible.navigate", "g1", {{0, 5}})};
       },
       ""},
      {"no goals, long lists", "Hello there",
       [](TurnDecision& d) {
         d.normalized_goals.clear();
         d.risk_signals.assign(20, "r");
       },
       "a routing decision must contain at least one normalized goal"},
      {"seventeen goals", "Hello there",
       [](TurnDecision& d) { d.normalized_goals.assign(17, d.normalized_goals[0]); },
       "routing decision arrays or strings exceed the permanent contract bounds"},
      {"repeated goal id", "Hello there",
       [](TurnDecision& d) { d.normalized_goals.push_back(d.normalized_goals[0]); },
       "goal identifiers must be unique"},
      {"goal id of 49 bytes", "Hello there",
       [](TurnDecision& d) { d.normalized_goals[0].goal_id = std::string(49, 'g'); },
       "routing decision arrays or strings exceed the permanent contract bounds"},
      {"goal id with upper case", "Hello there",
       [](TurnDecision& d) { d.normalized_goals[0].goal_id = "G1"; },
       "goal G1 is not traceable to the user's words"},
      {"summary with tab", "Hello there",
       [](TurnDecision& d) { d.normalized_goals[0].summary = "a\tb"; },
       "goal g1 is not traceable to the user's words"},
      {"span ending inside a character", mixed4,
       [](TurnDecision& d) { d.normalized_goals[0].source_spans = {{0, 2}}; },
       "source span is outside the user-authored prompt"},
      {"spans 0-1 and 1-4", mixed4,
       [](TurnDecision& d) { d.normalized_goals[0].source_spans = {{0, 1}, {1, 4}}; }, ""},
      {"spans out of order", mixed4,
       [](TurnDecision& d) { d.normalized_goals[0].source_spans = {{1, 4}, {0, 1}}; },
       "source span is outside the user-authored prompt"},
      {"overlapping spans", mixed4,
       [](TurnDecision& d) { d.normalized_goals[0].source_spans = {{0, 3}, {1, 4}}; },
       "source span is outside the user-authored prompt"},
      {"span past the end", mixed4,
       [](TurnDecision& d) { d.normalized_goals[0].source_spans = {{0, 5}}; },
       "source span is outside the user-authored prompt"},
      {"nine mentions", "Hello there",
       [](TurnDecision& d) { d.non_command_mentions.assign(9, {0, 1}); },
       "routing decision arrays or strings exceed the permanent contract bounds"},
      {"capability of unknown goal", ascii12,
       [](TurnDecision& d) {
         d.mode = TurnMode::tool;
         d.proposed_capabilities = {capability("files.read", "g9", {{2, 4}})};
       },
       "capability proposal references unknown goal g9"},
      {"capability without spans", ascii12,
       [](TurnDecision& d) {
         d.mode = TurnMode::tool;
         d.proposed_capabilities = {capability("files.read", "g1", {})};
       },
       "capability files.read is not traceable to the user's words"},
      {"capability span inside its goal", ascii12,
       [](TurnDecision& d) {
         d.mode = TurnMode::tool;
         d.normalized_goals[0].source_spans = {{0, 10}};
         d.proposed_capabilities = {capability("files.read", "g1", {{2, 4}})};
       },
       ""},
      {"capability span leaving its goal", ascii12,
       [](TurnDecision& d) {
         d.mode = TurnMode::tool;
         d.normalized_goals[0].source_spans = {{0, 10}};
         d.proposed_capabilities = {capability("files.read", "g1", {{8, 12}})};
       },
       "capability files.read has a source span outside its bound goal"},
      {"capability span across two goal spans", ascii12,
       [](TurnDecision& d) {
         d.mode = TurnMode::tool;
         d.normalized_goals[0].source_spans = {{0, 5}, {5, 10}};
         d.proposed_capabilities = {capability("files.read", "g1", {{3, 7}})};
       },
       "capability files.read has a source span outside its bound goal"},
      {"repeated risk signal", "Hello there", [](TurnDecision& d) { d.risk_signals = {"r", "r"}; },
       "ambiguity and risk observation codes must be unique bounded machine values"},
      {"same code in both lists", "Hello there",
       [](TurnDecision& d) {
         d.ambiguities = {"r"};
         d.risk_signals = {"r"};
       },
       ""},
      {"code of 81 bytes", "Hello there",
       [](TurnDecision& d) { d.risk_signals = {std::string(81, 'r')}; },
       "ambiguity and risk observation codes must be unique bounded machine values"},
      {"upper-case code", "Hello there", [](TurnDecision& d) { d.ambiguities = {"Which"}; },
       "ambiguity and risk observation codes must be unique bounded machine values"},
  };
  for (const DecisionCase& test : cases) {
    const TurnSnapshot snapshot = valid_snapshot(test.prompt);
    TurnDecision decision = valid_decision(test.prompt);
    test.change(decision);
    const foundation::Status result = validate_turn_decision(snapshot, decision);
    if (std::string(test.message).empty()) {
      EXPECT_TRUE(result) << test.name << ": " << result.error().message;
    } else {
      ASSERT_FALSE(result) << test.name;
      EXPECT_EQ(result.error().message, test.message) << test.name;
    }
  }
}

TEST(TurnDecisionTest, AnInvalidSnapshotRefusesAnyDecision) {
  TurnSnapshot snapshot = valid_snapshot();
  snapshot.schema_version = 3;
  const foundation::Status result = validate_turn_decision(snapshot, valid_decision());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "trusted turn snapshot is invalid: turn snapshot schema version is unsupported");
}

TEST(TurnDecisionTest, DigestFollowsEveryFieldIncludingGoalOrder) {
  TurnDecision two_goals = valid_decision();
  two_goals.normalized_goals.push_back({"g2", "second", {{0, 5}}});
  TurnDecision swapped = two_goals;
  std::swap(swapped.normalized_goals[0], swapped.normalized_goals[1]);
  EXPECT_NE(turn_decision_digest(two_goals).value(), turn_decision_digest(swapped).value());
  EXPECT_EQ(turn_decision_digest(two_goals).value(), turn_decision_digest(two_goals).value());
}

}  // namespace
}  // namespace vask::routing
