#include "turns/answers/cloud_answer_schema.hpp"

#include <algorithm>

#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

constexpr std::size_t kMaxSuggestions = 3;
constexpr std::size_t kMaxSuggestionChars = 160;

constexpr std::string_view kSuggestionsDescription =
    "Write followUpSuggestions in the user's language as direct user prompts, such as 'Explain "
    "that idea' or 'Compare alternatives', never the assistant's voice in any language. Explore "
    "subsequent topics; never defer the current request or ask permission to answer it. No "
    "internal identifiers, parameters, or code.";

}  // namespace

Json cloud_answer_schema() {
  Json final_response = Json::object();
  final_response["type"] = "string";
  final_response["minLength"] = 1;
  final_response["maxLength"] = 65536;
  Json items = Json::object();
  items["type"] = "string";
  items["minLength"] = 1;
  items["maxLength"] = kMaxSuggestionChars;
  Json suggestions = Json::object();
  suggestions["type"] = "array";
  suggestions["minItems"] = 2;
  suggestions["maxItems"] = kMaxSuggestions;
  suggestions["uniqueItems"] = true;
  suggestions["items"] = std::move(items);
  suggestions["description"] = std::string(kSuggestionsDescription);
  Json properties = Json::object();
  properties["finalResponse"] = std::move(final_response);
  properties["followUpSuggestions"] = std::move(suggestions);
  Json schema = Json::object();
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  schema["required"] = Json::array({"finalResponse", "followUpSuggestions"});
  schema["properties"] = std::move(properties);
  return schema;
}

void annotate(Json& schema, bool required) {
  const Json::json_pointer type_pointer("/properties/finalResponse/type");
  if (!schema.is_object() || !schema.contains(type_pointer) ||
      schema.at(type_pointer) != "string") {
    return;
  }
  schema["properties"]["followUpSuggestions"] =
      cloud_answer_schema()["properties"]["followUpSuggestions"];
  if (!required) return;
  const auto listed = schema.find("required");
  if (listed == schema.end() || !listed->is_array()) return;
  for (const Json& name : *listed) {
    if (name == "followUpSuggestions") return;
  }
  listed->push_back("followUpSuggestions");
}

Json cloud_answer_suggestions_schema(Json schema, bool required) {
  annotate(schema, required);
  if (schema.is_object()) {
    const auto branches = schema.find("oneOf");
    if (branches != schema.end() && branches->is_array()) {
      for (Json& branch : *branches) annotate(branch, required);
    }
  }
  return schema;
}

std::optional<Json> parsed_model_json_value(std::string_view text) {
  const std::string_view trimmed = foundation::trim_white_space(text);
  if (auto whole = foundation::read_json(trimmed)) return std::move(*whole);
  const std::size_t open = trimmed.find('{');
  const std::size_t close = trimmed.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  if (auto slice = foundation::read_json(trimmed.substr(open, close - open + 1))) {
    return std::move(*slice);
  }
  return std::nullopt;
}

std::vector<std::string> parse_follow_up_suggestions(std::string_view text) {
  std::vector<std::string> accepted;
  const std::optional<Json> envelope = parsed_model_json_value(text);
  if (!envelope || !envelope->is_object()) return accepted;
  const auto suggestions = envelope->find("followUpSuggestions");
  if (suggestions == envelope->end() || !suggestions->is_array()) return accepted;
  for (const Json& suggestion : *suggestions) {
    if (accepted.size() == kMaxSuggestions) break;
    if (!suggestion.is_string()) continue;
    const std::string_view trimmed =
        foundation::trim_white_space(suggestion.get_ref<const std::string&>());
    if (trimmed.empty() || foundation::count_scalar_values(trimmed) > kMaxSuggestionChars ||
        trimmed.find_first_of("\r\n") != std::string_view::npos ||
        std::find(accepted.begin(), accepted.end(), trimmed) != accepted.end()) {
      continue;
    }
    accepted.emplace_back(trimmed);
  }
  return accepted;
}

std::pair<std::string, std::vector<std::string>> separate_answer_suggestions(
    std::string_view text) {
  std::vector<std::string> suggestions = parse_follow_up_suggestions(text);
  std::optional<Json> envelope = parsed_model_json_value(text);
  const bool separable = envelope && envelope->is_object() &&
                         envelope->contains("finalResponse") &&
                         (*envelope)["finalResponse"].is_string() &&
                         envelope->contains("followUpSuggestions");
  if (!separable) return {std::string(text), std::move(suggestions)};
  foundation::json_swap_remove(*envelope, "followUpSuggestions");
  return {foundation::write_compact_json(*envelope), std::move(suggestions)};
}

}  // namespace vask::turns::answers
