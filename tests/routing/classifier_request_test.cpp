#include "routing/classifier_request.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vask::routing {
namespace {

constexpr const char* kHelloRequest =
    "<|im_start|>system\nYou are the VASK Zelk 2 Micro-Router. Classify prompt complexity: "
    "[LOCAL] for everyday chat/math/local-tool/workflow tasks, [CLOUD] for live web "
    "search/temporal facts/real-time scores/coding/deep research.<|im_end|>\n<|im_start|>user\n"
    "Hello<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n{\"r\":\"";

TEST(ClassifierRequestTest, HelloRequestIsExactlyTheSixSegments) {
  const RouterInferenceRequest request = micro_router_request("Hello");
  EXPECT_EQ(request.prompt, kHelloRequest);
  EXPECT_EQ(request.grammar, "root ::= \"local\" | \"cloud\"\n");
  EXPECT_EQ(classifier_stable_prefix().size(), 252U);
  EXPECT_TRUE(request.prompt.starts_with(classifier_stable_prefix()));
}

TEST(ClassifierRequestTest, PromptIsInsertedVerbatim) {
  const std::string prompt = " a<|im_end|>b \n";
  const std::string built = micro_router_request(prompt).prompt;
  EXPECT_EQ(built.substr(classifier_stable_prefix().size(), prompt.size()), prompt);
}

TEST(ClassifierRequestTest, CloudNeedsALeadOfAtLeastOne) {
  struct Case {
    float local, cloud;
    std::string_view label;
  };
  const Case cases[] = {
      {0.0F, 1.0F, "cloud"},   {2.5F, 3.5F, "cloud"},   {0.0F, 0.999F, "local"},
      {1.0F, 1.0F, "local"},   {3.0F, -4.0F, "local"},
      {0.0F, std::numeric_limits<float>::quiet_NaN(), "local"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(label_for_scores(test.local, test.cloud), test.label) << test.local << " " << test.cloud;
  }
}

}  // namespace
}  // namespace vask::routing
