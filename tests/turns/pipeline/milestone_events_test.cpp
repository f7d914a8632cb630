#include "turns/pipeline/milestone_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::turns::pipeline {
namespace {

TEST(RuntimeMilestoneObserverTest, EachMilestoneIsOneEventWithItsPayloadInOrder) {
  std::vector<std::string> sent;
  RuntimeMilestoneObserver observer(
      "session-1", "turn-1", [&sent](std::string_view event, foundation::Json payload) {
        sent.push_back(std::string(event) + " " + foundation::write_compact_json(payload));
      });
  observer.step_started(0, std::nullopt, "files.read");
  observer.step_completed(0, "files.read", false);
  observer.step_started(1, 3, "files.list");
  observer.finalized();
  const std::vector<std::string> expected = {
      R"(turn:step_started {"sessionId":"session-1","turnId":"turn-1","stepIndex":0,)"
      R"("totalSteps":null,"toolName":"files.read"})",
      R"(turn:step_completed {"sessionId":"session-1","turnId":"turn-1","stepIndex":0,)"
      R"("toolName":"files.read","success":false})",
      R"(turn:step_started {"sessionId":"session-1","turnId":"turn-1","stepIndex":1,)"
      R"("totalSteps":3,"toolName":"files.list"})",
      R"(turn:finalized {"sessionId":"session-1","turnId":"turn-1"})"};
  EXPECT_EQ(sent, expected);
}

}  // namespace
}  // namespace vask::turns::pipeline
