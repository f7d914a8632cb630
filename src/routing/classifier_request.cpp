#include "routing/classifier_request.hpp"

namespace vask::routing {
namespace {

constexpr std::string_view kStablePrefix =
    "<|im_start|>system\n"
    "You are the VASK Zelk 2 Micro-Router. Classify prompt complexity: [LOCAL] for everyday "
    "chat/math/local-tool/workflow tasks, [CLOUD] for live web search/temporal facts/real-time "
    "scores/coding/deep research."
    "<|im_end|>\n<|im_start|>user\n";
constexpr std::string_view kPromptSuffix =
    "<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n{\"r\":\"";
constexpr std::string_view kGrammar = "root ::= \"local\" | \"cloud\"\n";
constexpr float kCloudMargin = 1.0F;

}  // namespace

std::string_view classifier_stable_prefix() { return kStablePrefix; }

std::string_view classifier_label_grammar() { return kGrammar; }

RouterInferenceRequest micro_router_request(std::string_view user_prompt) {
  std::string prompt;
  prompt.reserve(kStablePrefix.size() + user_prompt.size() + kPromptSuffix.size());
  prompt.append(kStablePrefix).append(user_prompt).append(kPromptSuffix);
  return {std::move(prompt), std::string(kGrammar)};
}

std::string_view label_for_scores(float local_score, float cloud_score) {
  return cloud_score - local_score >= kCloudMargin ? kCloudLabel : kLocalLabel;
}

}  // namespace vask::routing
