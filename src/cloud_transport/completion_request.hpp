// One cloud content-model call as the turn pipeline builds it, its bounds, and the JSON body
// written for each request shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud_transport/cloud_transport_error.hpp"
#include "cloud_transport/reasoning_settings.hpp"
#include "context_capacity/turn_token_budget.hpp"
#include "foundation/json.hpp"
#include "provider_catalog/provider_protocol.hpp"

namespace vask::cloud_transport {

enum class CloudMessageRole : std::uint8_t { system, user, assistant };

struct CloudMessage {
  CloudMessageRole role = CloudMessageRole::user;
  std::string content;
};

struct CloudImage {
  std::string media_type;  // "image/jpeg", "image/png", "image/gif" or "image/webp"
  std::string data;        // raw bytes
};

struct ProviderCompletionRequest {
  std::vector<CloudImage> images;  // attached to the last user message
  std::vector<CloudMessage> messages;
  std::optional<foundation::Json> json_schema;
  std::uint32_t max_output_tokens = 0;
  ThinkingLevel thinking_level = ThinkingLevel::off;
  // The turn phase this call serves; only handed on to the receipt's token budget.
  context_capacity::LocalInferencePhase budget_phase =
      context_capacity::LocalInferencePhase::answer_synthesis;
};

inline constexpr std::size_t kMaxMessages = 64;
inline constexpr std::size_t kMaxMessageBytes = 1'048'576;
inline constexpr std::size_t kMaxImages = 8;
inline constexpr std::size_t kMaxImageBytes = 20'971'520;
inline constexpr std::size_t kMaxRequestBodyBytes = 30'408'704;

// Checks, in order: 1 to 64 messages; 1 to `model_max_output_tokens` output tokens; at most 8
// images of an accepted media type, each 1 to 20 MiB and 20 MiB together; every message not blank
// and at most 1 MiB, all together at most 1 MiB; at least one user message; a present schema
// passes validate_structured_output_schema. Errors: CompletionRequestInvalid, or
// StructuredOutputSchemaInvalid for the schema.
TransportResult<void> validate_completion_request(const ProviderCompletionRequest& request,
                                                  std::uint32_t model_max_output_tokens);

// The JSON body of `request` in `protocol`'s shape, with reasoning and structured-output settings
// applied; members in wire order. Requires: `request` passed validate_completion_request.
foundation::Json streaming_completion_body(provider_catalog::ProviderProtocol protocol,
                                           std::string_view model_id,
                                           const ProviderCompletionRequest& request);

}  // namespace vask::cloud_transport
