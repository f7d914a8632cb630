// How each request shape spells the user's reasoning effort and a structured-output schema, the
// schema checks made before anything is sent, and the JSON-mode fallback for providers that do
// not take strict schemas.
#pragma once

#include <cstddef>
#include <string_view>

#include "cloud_transport/cloud_transport_error.hpp"
#include "data/thinking_level.hpp"
#include "foundation/json.hpp"
#include "provider_catalog/provider_protocol.hpp"

namespace vask::cloud_transport {

using ThinkingLevel = data::ThinkingLevel;

inline constexpr std::string_view kJsonObjectAdapter = "openai.response_format.json_object.v1";
inline constexpr std::size_t kMaxSchemaBytes = 262'144;

// Writes the reasoning members of `protocol` for `model_id` at `level` into `body` (Google:
// generationConfig/thinkingConfig; Anthropic: thinking and output_config/effort, temperature
// removed; OpenAI-style: reasoning_effort or enable_thinking by model family). Cannot fail.
void apply_provider_thinking_config(provider_catalog::ProviderProtocol protocol,
                                    std::string_view model_id, ThinkingLevel level,
                                    foundation::Json& body);

// Writes `schema` where `protocol` takes it; nothing when `schema` is null. Google receives
// google_response_schema(schema). Requires: `body` is an object.
void apply_structured_output_schema(provider_catalog::ProviderProtocol protocol,
                                    const foundation::Json* schema, foundation::Json& body);

// `schema` in the dialect the Google shape accepts: bare constants made into type/enum, maxItems
// lowered to 8 (or minItems above 8), sub-schemas converted recursively.
foundation::Json google_response_schema(const foundation::Json& schema);

// An object schema (type "object", or no type and a non-empty oneOf of object branches) of 1 to
// 262,144 compact bytes; otherwise StructuredOutputSchemaInvalid.
TransportResult<void> validate_structured_output_schema(const foundation::Json& schema);

// Checks `schema` and that the adapter of `protocol` carries it unchanged; returns the adapter
// identifier, or StructuredOutputSchemaInvalid.
TransportResult<std::string_view> preflight_provider_structured_output_schema(
    provider_catalog::ProviderProtocol protocol, const foundation::Json& schema);

// Sets response_format to {"type":"json_object"} and, when `body` has a messages array, puts a
// system message carrying the compact schema in front of it.
void apply_json_mode(const foundation::Json& schema, foundation::Json& body);

// True when an error body says the provider refused the strict response format.
bool strict_format_rejected(std::string_view body);

}  // namespace vask::cloud_transport
