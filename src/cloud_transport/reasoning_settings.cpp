#include "cloud_transport/reasoning_settings.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"

namespace vask::cloud_transport {

namespace {

using foundation::Json;
using provider_catalog::ProviderProtocol;

constexpr std::string_view kJsonModeInstruction =
    "You must respond in valid JSON conforming strictly to the following JSON Schema: ";

// The Google thinking member: a level name or a token budget.
Json google_thinking_value(std::string_view model_id, ThinkingLevel level, std::string& key) {
  const auto index = static_cast<std::size_t>(level);
  constexpr std::array<std::string_view, 7> kMinimalFirst = {"minimal", "low",  "medium", "high",
                                                             "high",    "high", "high"};
  constexpr std::array<std::string_view, 7> kLowFirst = {"low",  "low",  "medium", "high",
                                                         "high", "high", "high"};
  constexpr std::array<std::int64_t, 7> kProBudget = {128, 2048, -1, 16384, 32768, 32768, 32768};
  constexpr std::array<std::int64_t, 7> kOtherBudget = {0, 2048, -1, 16384, 24576, 24576, 24576};
  if (model_id.starts_with("gemini-3.5-") || model_id.starts_with("gemini-3.6-") ||
      model_id.starts_with("gemini-3-flash")) {
    key = "thinkingLevel";
    return std::string(kMinimalFirst[index]);
  }
  if (model_id.starts_with("gemini-3")) {
    key = "thinkingLevel";
    return std::string(kLowFirst[index]);
  }
  key = "thinkingBudget";
  if (model_id.starts_with("gemini-2.5-pro")) return kProBudget[index];
  return kOtherBudget[index];
}

std::string_view anthropic_effort(ThinkingLevel level) {
  switch (level) {
    case ThinkingLevel::low:
      return "low";
    case ThinkingLevel::medium:
      return "medium";
    case ThinkingLevel::high:
      return "high";
    case ThinkingLevel::extra:
      return "xhigh";
    default:
      return "max";
  }
}

std::string_view openai_effort(ThinkingLevel level) {
  switch (level) {
    case ThinkingLevel::low:
      return "low";
    case ThinkingLevel::medium:
      return "medium";
    case ThinkingLevel::high:
      return "high";
    default:
      return "xhigh";
  }
}

bool is_non_negative_integer(const Json& value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// Where the adapter of `protocol` put the schema inside `body`, or null.
const Json* placed_schema(ProviderProtocol protocol, const Json& body) {
  const char* pointer =
      protocol == ProviderProtocol::google_generate_content ? "/generationConfig/responseJsonSchema"
      : protocol == ProviderProtocol::anthropic_messages    ? "/output_config/format/schema"
                                                            : "/response_format/json_schema/schema";
  const Json::json_pointer path(pointer);
  return body.contains(path) ? &body.at(path) : nullptr;
}

std::string_view adapter_of(ProviderProtocol protocol) {
  switch (protocol) {
    case ProviderProtocol::google_generate_content:
      return "gemini.response_json_schema.v2";
    case ProviderProtocol::anthropic_messages:
      return "anthropic.output_config.format.v1";
    case ProviderProtocol::open_ai_chat_completions:
      return "openai.response_format.json_schema.v1";
  }
  return "openai.response_format.json_schema.v1";
}

std::string ascii_lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void apply_provider_thinking_config(ProviderProtocol protocol, std::string_view model_id,
                                    ThinkingLevel level, Json& body) {
  switch (protocol) {
    case ProviderProtocol::google_generate_content: {
      std::string key;
      Json value = google_thinking_value(model_id, level, key);
      Json thinking = Json::object();
      thinking[key] = std::move(value);
      thinking["includeThoughts"] = level != ThinkingLevel::off;
      body["generationConfig"]["thinkingConfig"] = std::move(thinking);
      return;
    }
    case ProviderProtocol::anthropic_messages:
      body.erase("temperature");
      if (level == ThinkingLevel::off) {
        body["thinking"] = Json{{"type", "disabled"}};
        return;
      }
      body["thinking"] = Json{{"type", "adaptive"}};
      body["output_config"] = Json{{"effort", std::string(anthropic_effort(level))}};
      return;
    case ProviderProtocol::open_ai_chat_completions:
      if (model_id.starts_with("gpt-5") || model_id.starts_with("o1") ||
          model_id.starts_with("o3") || model_id.starts_with("grok-")) {
        if (level != ThinkingLevel::off) {
          body["reasoning_effort"] = std::string(openai_effort(level));
        }
      } else if (model_id.starts_with("qwen") || model_id.find("/qwen") != std::string_view::npos) {
        body["enable_thinking"] = level != ThinkingLevel::off;
      }
      return;
  }
}

void apply_structured_output_schema(ProviderProtocol protocol, const Json* schema, Json& body) {
  if (schema == nullptr) return;
  switch (protocol) {
    case ProviderProtocol::google_generate_content:
      body["generationConfig"]["responseMimeType"] = "application/json";
      body["generationConfig"]["responseJsonSchema"] = google_response_schema(*schema);
      return;
    case ProviderProtocol::anthropic_messages: {
      Json format = Json::object();
      format["type"] = "json_schema";
      format["schema"] = *schema;
      body["output_config"]["format"] = std::move(format);
      return;
    }
    case ProviderProtocol::open_ai_chat_completions: {
      Json inner = Json::object();
      inner["name"] = "vask_structured_output";
      inner["strict"] = true;
      inner["schema"] = *schema;
      Json format = Json::object();
      format["type"] = "json_schema";
      format["json_schema"] = std::move(inner);
      body["response_format"] = std::move(format);
      return;
    }
  }
}

Json google_response_schema(const Json& schema) {
  if (!schema.is_object()) return schema;
  Json converted = schema;
  if (converted.contains("const") && !converted.contains("type") && !converted.contains("enum")) {
    const Json constant = converted["const"];
    std::string_view type;
    if (constant.is_null())
      type = "null";
    else if (constant.is_string())
      type = "string";
    else if (constant.is_number_integer())
      type = "integer";
    else if (constant.is_number_float())
      type = "number";
    if (!type.empty()) {
      foundation::json_swap_remove(converted, "const");
      converted["type"] = std::string(type);
      if (!constant.is_null()) converted["enum"] = Json::array({constant});
    }
  }
  if (converted.contains("maxItems") && is_non_negative_integer(converted["maxItems"])) {
    std::uint64_t ceiling = 8;
    if (converted.contains("minItems") && is_non_negative_integer(converted["minItems"]) &&
        converted["minItems"].get<std::uint64_t>() > 8) {
      ceiling = converted["minItems"].get<std::uint64_t>();
    }
    converted["maxItems"] = std::min(converted["maxItems"].get<std::uint64_t>(), ceiling);
  }
  for (const char* key : {"properties", "$defs", "definitions", "patternProperties"}) {
    if (!converted.contains(key) || !converted[key].is_object()) continue;
    for (auto& [name, value] : converted[key].items()) value = google_response_schema(value);
  }
  for (const char* key : {"oneOf", "anyOf", "allOf", "prefixItems"}) {
    if (!converted.contains(key) || !converted[key].is_array()) continue;
    for (Json& element : converted[key]) element = google_response_schema(element);
  }
  for (const char* key : {"items", "additionalProperties", "not", "if", "then", "else"}) {
    if (converted.contains(key)) converted[key] = google_response_schema(converted[key]);
  }
  return converted;
}

TransportResult<void> validate_structured_output_schema(const Json& schema) {
  const auto invalid = transport_failure(CloudTransportErrorKind::StructuredOutputSchemaInvalid);
  if (!schema.is_object()) return invalid;
  if (schema.contains("type")) {
    if (schema["type"] != "object") return invalid;
  } else {
    if (!schema.contains("oneOf") || !schema["oneOf"].is_array() || schema["oneOf"].empty()) {
      return invalid;
    }
    for (const Json& branch : schema["oneOf"]) {
      if (!branch.is_object() || !branch.contains("type") || branch["type"] != "object") {
        return invalid;
      }
    }
  }
  const std::size_t size = foundation::write_compact_json(schema).size();
  if (size < 1 || size > kMaxSchemaBytes) return invalid;
  return {};
}

TransportResult<std::string_view> preflight_provider_structured_output_schema(
    ProviderProtocol protocol, const Json& schema) {
  if (auto valid = validate_structured_output_schema(schema); !valid) {
    return std::unexpected(valid.error());
  }
  Json scratch = Json::object();
  if (protocol == ProviderProtocol::google_generate_content) {
    scratch["generationConfig"] = Json::object();
  }
  apply_structured_output_schema(protocol, &schema, scratch);
  const Json expected = protocol == ProviderProtocol::google_generate_content
                            ? google_response_schema(schema)
                            : schema;
  const Json* placed = placed_schema(protocol, scratch);
  if (placed == nullptr || !foundation::json_equal(*placed, expected)) {
    return transport_failure(CloudTransportErrorKind::StructuredOutputSchemaInvalid);
  }
  return adapter_of(protocol);
}

void apply_json_mode(const Json& schema, Json& body) {
  body["response_format"] = Json{{"type", "json_object"}};
  if (!body.contains("messages") || !body["messages"].is_array()) return;
  Json message = Json::object();
  message["role"] = "system";
  message["content"] = std::string(kJsonModeInstruction) + foundation::write_compact_json(schema);
  body["messages"].insert(body["messages"].begin(), std::move(message));
}

bool strict_format_rejected(std::string_view body) {
  foundation::Result<Json> json = foundation::read_json(body);
  if (!json) return false;
  std::string message;
  const Json::json_pointer message_path("/error/message");
  if (json->contains(message_path) && json->at(message_path).is_string()) {
    message = ascii_lower(json->at(message_path).get<std::string>());
  }
  const Json::json_pointer param_path("/error/param");
  const bool names_param = json->contains(param_path) && json->at(param_path).is_string() &&
                           json->at(param_path).get<std::string>().starts_with("response_format");
  const bool names_format = message.find("response_format") != std::string::npos ||
                            message.find("json_schema") != std::string::npos;
  if (!names_format && !names_param) return false;
  for (std::string_view phrase :
       {"unavailable", "unsupported", "not support", "not available", "not permitted"}) {
    if (message.find(phrase) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vask::cloud_transport
