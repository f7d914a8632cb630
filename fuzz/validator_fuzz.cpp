// Argument schema validation of any value against any schema (first line: the schema; the rest:
// the value): never throws, and the detailed flag changes only how a refusal is reported.
#include "foundation/json_reader.hpp"
#include "fuzz_target.hpp"
#include "turns/tool_proposals/argument_schema_validation.hpp"

namespace vask::fuzz {

std::string fuzz_outcome(std::string_view data) {
  using namespace turns::tool_proposals;
  const auto line_end = data.find('\n');
  if (line_end == std::string_view::npos) return "no value";
  const auto schema = foundation::read_json(data.substr(0, line_end));
  const auto value = foundation::read_json(data.substr(line_end + 1));
  if (!schema || !value) return "unreadable";
  const auto detailed = validate_schema_value_at(*value, *schema, "$", true);
  const auto plain = validate_schema_value_at(*value, *schema, "$", false);
  require(detailed.has_value() == plain.has_value(), "detail does not change the verdict");
  if (detailed) return "valid";
  return detailed.error().debug_rendering() + "|" + plain.error().debug_rendering();
}

}  // namespace vask::fuzz
