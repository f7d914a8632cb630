// Bounded extraction: whatever the text, the answer is a coded refusal or a slice of the text
// that holds valid JSON.
#include "fuzz_target.hpp"
#include "turns/tool_proposals/json_extraction.hpp"

namespace vask::fuzz {

std::string fuzz_outcome(std::string_view data) {
  using namespace turns::tool_proposals;
  const auto extracted = bounded_tool_proposal_json(data);
  if (!extracted) return std::string(extracted.error().diagnostic_code());
  require(extracted->data() >= data.data() &&
              extracted->data() + extracted->size() <= data.data() + data.size(),
          "the extracted JSON lies within the text");
  require(valid_json_structure(*extracted).has_value(), "the extracted JSON is valid");
  return std::to_string(extracted->data() - data.data()) + ":" + std::string(*extracted);
}

}  // namespace vask::fuzz
