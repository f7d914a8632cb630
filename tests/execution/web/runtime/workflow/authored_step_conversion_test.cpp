#include "execution/web/runtime/workflow/authored_step_conversion.hpp"

#include <gtest/gtest.h>

namespace vask::execution::web::runtime::workflow {
namespace {

using foundation::Json;

TEST(ConvertAuthoredWorkflowSteps, ChainsStepsAndResolvesRetrievalAndArtifactSteps) {
  const std::vector<AuthoredWorkflowStep> steps = {
      {"web.public.retrieve", Json{{"query", "museum hours"}, {"maxResults", "3"}}},
      {"artifacts.create", Json{{"title", "notes"}, {"destinationRoot", "/elsewhere"}}},
      {"app.chat.open", Json{{"target", "chat"}}},
  };
  auto proposals =
      convert_authored_workflow_steps(steps, std::filesystem::path("/home/u/Artifacts"));
  ASSERT_TRUE(proposals.has_value());
  ASSERT_EQ(proposals->size(), 3u);
  EXPECT_EQ((*proposals)[0].step_id, "step_1");
  EXPECT_EQ((*proposals)[0].goal_id, "goal_1");
  EXPECT_TRUE((*proposals)[0].depends_on.empty());
  EXPECT_EQ((*proposals)[0].arguments,
            (Json{{"schemaVersion", 2}, {"query", "museum hours"}, {"maxResults", 5}}));
  EXPECT_EQ((*proposals)[1].depends_on, std::vector<std::string>{"step_1"});
  EXPECT_EQ((*(*proposals)[1].arguments)["destinationRoot"], "/home/u/Artifacts");
  EXPECT_EQ((*proposals)[2].depends_on, std::vector<std::string>{"step_2"});
  EXPECT_EQ((*proposals)[2].arguments, (Json{{"target", "chat"}}));
  EXPECT_FALSE((*proposals)[2].pause.has_value());
}

TEST(ConvertAuthoredWorkflowSteps, RefusesBadStepsWithOneError) {
  const std::vector<std::pair<AuthoredWorkflowStep, bool>> cases = {
      {{"web.public.retrieve", Json{{"query", "q"}, {"maxResults", 12}}}, true},
      {{"web.public.retrieve", Json{{"query", 3}}}, true},
      {{"web.public.retrieve", Json::array()}, true},
      {{"artifacts.create", Json{{"title", "t"}}}, false},
      {{"artifacts.create", Json("t")}, true},
  };
  for (const auto& [step, with_root] : cases) {
    const std::vector<AuthoredWorkflowStep> steps = {step};
    auto refused = convert_authored_workflow_steps(
        steps, with_root ? std::optional<std::filesystem::path>("/root") : std::nullopt);
    ASSERT_FALSE(refused.has_value()) << step.arguments.dump();
    EXPECT_EQ(refused.error().message, "workflow authoring input is invalid");
  }
}

}  // namespace
}  // namespace vask::execution::web::runtime::workflow
