#include "turns/answers/computer_observation_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::turns::answers {
namespace {

using computer_use::ComputerActionKind;
using computer_use::ComputerElement;
using computer_use::ComputerObservation;

ComputerElement element(std::string reference, std::vector<ComputerActionKind> actions,
                        bool secure = false) {
  ComputerElement shown;
  shown.reference = std::move(reference);
  shown.role = "AXButton";
  shown.secure = secure;
  shown.supported_actions = std::move(actions);
  return shown;
}

ComputerObservation observation_of(std::vector<ComputerElement> elements) {
  ComputerObservation observation;
  observation.observation_id = "observation_1";
  observation.session_id = "session-not-shown";
  observation.page_generation = 4;
  observation.elements = std::move(elements);
  return observation;
}

TEST(BoundedComputerObservation, ShowsOnlyElementsForAnAcceptedAction) {
  ComputerElement hidden = element("hidden", {ComputerActionKind::type});
  hidden.visible = false;
  const ComputerObservation observation = observation_of(
      {element("menu-only", {ComputerActionKind::menu}),
       element("password", {ComputerActionKind::type}, true), hidden,
       element("field", {ComputerActionKind::focus, ComputerActionKind::type}),
       element("field", {ComputerActionKind::type})});
  const std::vector<std::string> accepted = {"computer.observe", "computer.type"};
  const auto view = bounded_computer_observation(observation, accepted, "turn-1");
  ASSERT_TRUE(view);
  const auto& elements = (*view)["observation"]["elements"];
  ASSERT_EQ(elements.size(), 2u);  // in observation order, not deduplicated
  EXPECT_EQ(elements[0]["reference"], "field");
  EXPECT_EQ((*view)["observation"]["pageGeneration"], 4);
  EXPECT_FALSE((*view)["observation"].contains("sessionId"));
  EXPECT_EQ((*view)["instructions"].size(), 3u);
}

TEST(BoundedComputerObservation, RefusesNoneOrTooMany) {
  const std::vector<std::string> press = {"computer.press"};
  std::vector<ComputerElement> many(96, element("b", {ComputerActionKind::press}));
  EXPECT_TRUE(bounded_computer_observation(observation_of(many), press, "t"));
  many.push_back(element("b", {ComputerActionKind::press}));
  const auto too_many = bounded_computer_observation(observation_of(many), press, "t");
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().code, "turn_computer_observation_too_broad");
  EXPECT_EQ(too_many.error().turn_id, "t");

  const std::vector<std::string> observe_only = {"computer.observe"};
  const auto none = bounded_computer_observation(observation_of(many), observe_only, "t");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "turn_computer_target_unavailable");
  EXPECT_EQ(none.error().stage, "tool_proposal");
}

}  // namespace
}  // namespace vask::turns::answers
