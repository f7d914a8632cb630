#include "turns/answers/response_shape.hpp"

#include <algorithm>

#include "foundation/unicode_text.hpp"
#include "turns/answers/internal/model_json.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

constexpr std::string_view kShapeInstruction =
    "Honor responseShape without changing evidence or meaning. Native code verifies it "
    "mechanically after generation and never rewrites the response. For sentence_count, return "
    "responseShapeEvidence.sentenceSegments as the exact ordered summary sentences copied byte for "
    "byte from finalResponse; exclude separate title, URL, label, and identity text.";

std::uint16_t maximum_value(ResponseShapeKindV1 kind) {
  return kind == ResponseShapeKindV1::word_ceiling ? 4096 : 64;
}

Json kind_branch(std::string_view kind, int maximum, std::string_view description) {
  Json value = Json::object();
  value["type"] = "integer";
  value["minimum"] = 1;
  value["maximum"] = maximum;
  value["description"] = std::string(description);
  Json properties = Json::object();
  properties["kind"] = Json{{"const", std::string(kind)}};
  properties["value"] = std::move(value);
  Json branch = Json::object();
  branch["type"] = "object";
  branch["additionalProperties"] = false;
  branch["required"] = Json::array({"kind", "value"});
  branch["properties"] = std::move(properties);
  return branch;
}

// Splits at "\n" (dropping a "\r" before it); a trailing newline adds no empty last line.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string_view trim_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t unit = internal::first_unit_length(text);
    if (!internal::is_white_space_unit(text.substr(0, unit))) break;
    text.remove_prefix(unit);
  }
  return text;
}

// ".", "!" or "?" followed by white space or the end of the segment.
std::size_t sentence_boundaries(std::string_view segment) {
  std::size_t boundaries = 0;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '.' && segment[i] != '!' && segment[i] != '?') continue;
    const std::string_view rest = segment.substr(i + 1);
    if (rest.empty() ||
        internal::is_white_space_unit(rest.substr(0, internal::first_unit_length(rest)))) {
      ++boundaries;
    }
  }
  return boundaries;
}

bool sentences_match(std::string_view answer, std::uint16_t count,
                     const std::optional<std::vector<std::string>>& segments) {
  if (!segments || segments->size() != count) return false;
  std::size_t position = 0;
  for (const std::string& segment : *segments) {
    if (segment.empty() || foundation::trim_white_space(segment) != segment) return false;
    if (sentence_boundaries(segment) != 1) return false;
    const std::size_t found = answer.find(segment, position);
    if (found == std::string_view::npos) return false;
    position = found + segment.size();
  }
  return true;
}

}  // namespace

ParsedResponseShape parse_response_shape(const Json* value) {
  if (value == nullptr || value->is_null()) return NoResponseShape{};
  auto shape = foundation::read_json_value<ResponseShapeV1>(*value);
  if (!shape || shape->value == 0 || shape->value > maximum_value(shape->kind)) {
    return InvalidResponseShape{};
  }
  return *shape;
}

Json model_response_shape_schema() {
  Json schema = Json::object();
  schema["description"] =
      "Copy the one explicit response-length instruction from the current request. Use null "
      "only when the request has no sentence count, bullet count, or word ceiling.";
  schema["oneOf"] = Json::array(
      {Json{{"type", "null"}},
       kind_branch("sentence_count", 64, "Exact number of requested sentences."),
       kind_branch("bullet_count", 64, "Exact number of requested Markdown bullets."),
       kind_branch("word_ceiling", 4096, "Maximum requested word count.")});
  return schema;
}

bool add_sentence_evidence(Json& schema, std::uint16_t count) {
  if (schema.is_object()) {
    const auto branches = schema.find("oneOf");
    if (branches != schema.end() && branches->is_array()) {
      bool extended = false;
      for (Json& branch : *branches) extended = add_sentence_evidence(branch, count) || extended;
      return extended;
    }
  }
  const Json::json_pointer type_pointer("/properties/finalResponse/type");
  if (!schema.is_object() || !schema.contains(type_pointer) ||
      schema.at(type_pointer) != "string" || !schema["properties"].is_object()) {
    return false;
  }
  Json items = Json::object();
  items["type"] = "string";
  items["minLength"] = 2;
  items["maxLength"] = 4096;
  Json segments = Json::object();
  segments["type"] = "array";
  segments["minItems"] = count;
  segments["maxItems"] = count;
  segments["items"] = std::move(items);
  Json evidence = Json::object();
  evidence["type"] = "object";
  evidence["additionalProperties"] = false;
  evidence["required"] = Json::array({"sentenceSegments"});
  evidence["properties"] = Json{{"sentenceSegments", std::move(segments)}};
  schema["properties"]["responseShapeEvidence"] = std::move(evidence);
  return true;
}

std::expected<void, std::string_view> apply_response_shape_to_final_contract(
    Json& contract, const std::optional<ResponseShapeV1>& shape) {
  if (!shape) return {};
  if (!contract.is_object()) {
    return std::unexpected("the final response contract is not an object");
  }
  contract["responseShape"] = foundation::write_json_value(*shape);
  const auto instructions = contract.find("instructions");
  if (instructions == contract.end() || !instructions->is_array()) {
    return std::unexpected("the final response contract has no instruction array");
  }
  instructions->push_back(std::string(kShapeInstruction));
  if (shape->kind != ResponseShapeKindV1::sentence_count) return {};
  const auto output_schema = contract.find("outputSchema");
  if (output_schema == contract.end()) {
    return std::unexpected("the final response contract has no output schema");
  }
  if (!add_sentence_evidence(*output_schema, shape->value)) {
    return std::unexpected("the final response schema has no finalResponse branch");
  }
  return {};
}

std::optional<DeliverableReductionV1> response_shape_reduction(
    std::string_view answer, const ResponseShapeV1& shape,
    const std::optional<std::vector<std::string>>& sentence_segments) {
  bool satisfied = false;
  std::string_view code;
  switch (shape.kind) {
    case ResponseShapeKindV1::sentence_count:
      satisfied = sentences_match(answer, shape.value, sentence_segments);
      code = "response_shape_sentence_count_unmet";
      break;
    case ResponseShapeKindV1::bullet_count:
      satisfied = mechanical_markdown_bullet_count(answer) == shape.value;
      code = "response_shape_bullet_count_unmet";
      break;
    case ResponseShapeKindV1::word_ceiling:
      satisfied = response_word_count(answer) <= shape.value;
      code = "response_shape_word_ceiling_unmet";
      break;
  }
  if (satisfied) return std::nullopt;
  return DeliverableReductionV1{"$.responseShape", DeliverableFieldClassV1::structural,
                                DeliverableReductionReasonV1::absent, std::string(code)};
}

Json response_shape_observation(std::string_view answer, const ResponseShapeV1& shape,
                                const std::optional<std::vector<std::string>>& sentence_segments) {
  Json observation = Json::object();
  observation["schemaVersion"] = 1;
  observation["requested"] = foundation::write_json_value(shape);
  observation["satisfied"] = !response_shape_reduction(answer, shape, sentence_segments);
  observation["observedSentenceSegmentCount"] = sentence_segments ? sentence_segments->size() : 0;
  observation["observedBulletCount"] = mechanical_markdown_bullet_count(answer);
  observation["observedWordCount"] = response_word_count(answer);
  return observation;
}

std::size_t mechanical_markdown_bullet_count(std::string_view text) {
  std::size_t bullets = 0;
  for (std::string_view line : text_lines(text)) {
    const std::string_view content = trim_leading_white_space(line);
    if (content.starts_with("- ") || content.starts_with("* ") || content.starts_with("+ ")) {
      ++bullets;
    }
  }
  return bullets;
}

std::size_t response_word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  while (!text.empty()) {
    const std::size_t unit = internal::first_unit_length(text);
    const bool space = internal::is_white_space_unit(text.substr(0, unit));
    if (!space && !in_word) ++words;
    in_word = !space;
    text.remove_prefix(unit);
  }
  return words;
}

std::vector<std::string> markdown_section_lines(std::string_view markdown) {
  std::vector<std::string> lines;
  bool in_section = false;
  for (std::string_view raw : text_lines(markdown)) {
    std::string_view line = foundation::trim_white_space(raw);
    if (line.empty()) continue;
    if (line.front() == '#') {
      line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
      std::string heading(foundation::trim_white_space(line));
      for (char& c : heading) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      in_section = heading.find("limitations") != std::string::npos;
      continue;
    }
    if (!in_section) continue;
    line.remove_prefix(std::min(line.find_first_not_of("*+->"), line.size()));
    lines.emplace_back(foundation::trim_white_space(line));
  }
  return lines;
}

}  // namespace vask::turns::answers
