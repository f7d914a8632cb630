// The one question the on-device classifier answers per turn ("local" or "cloud"): the exact
// ChatML text it sees, the label grammar that travels with it, and the rule that turns the two
// label scores into a label.
#pragma once

#include <string>
#include <string_view>

namespace vask::routing {

// One classifier request; the worker refuses an empty prompt or grammar.
struct RouterInferenceRequest {
  std::string prompt;
  std::string grammar;

  friend bool operator==(const RouterInferenceRequest&, const RouterInferenceRequest&) = default;
};

inline constexpr std::string_view kLocalLabel = "local";
inline constexpr std::string_view kCloudLabel = "cloud";

// The fixed start of every classifier prompt (system turn and the opening of the user turn),
// which the worker keeps decoded between requests.
std::string_view classifier_stable_prefix();

// The label grammar: root ::= "local" | "cloud", and a line feed.
std::string_view classifier_label_grammar();

// The request for `user_prompt`: stable prefix, the prompt verbatim (neither escaped nor
// trimmed), the close of the user turn, and an assistant prefill that closes an empty thinking
// block and opens {"r":" for the label. Cannot fail.
RouterInferenceRequest micro_router_request(std::string_view user_prompt);

// "cloud" when the cloud score leads the local score by at least 1.0, otherwise "local" (equal
// scores and NaN differences included).
std::string_view label_for_scores(float local_score, float cloud_score);

}  // namespace vask::routing
