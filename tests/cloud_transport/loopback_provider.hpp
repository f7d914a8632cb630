// Provider descriptors that point at a loopback server, one per request shape, for the tests of
// completions and connection tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"
#include "support/loopback_server.hpp"

namespace vask::cloud_transport::testing {

inline constexpr const char* kLoopbackModel = "model-a";
inline constexpr const char* kLoopbackKey = "sk-loopback-0123456789abcdef";

inline std::string loopback_path(provider_catalog::ProviderProtocol protocol, bool streaming) {
  switch (protocol) {
    case provider_catalog::ProviderProtocol::google_generate_content:
      return std::string("/v1beta/models/") + kLoopbackModel +
             (streaming ? ":streamGenerateContent" : ":generateContent");
    case provider_catalog::ProviderProtocol::anthropic_messages:
      return "/v1/messages";
    case provider_catalog::ProviderProtocol::open_ai_chat_completions:
      return "/v1/chat/completions";
  }
  return "/";
}

inline provider_catalog::CloudProviderDescriptor loopback_descriptor(
    provider_catalog::ProviderProtocol protocol, const std::string& origin, bool strict = true) {
  provider_catalog::CloudProviderDescriptor descriptor;
  descriptor.provider_id = "loopback";
  descriptor.display_name = "Loopback";
  descriptor.display_name_key = "provider.loopback.name";
  descriptor.protocol = protocol;
  descriptor.supports_strict_json_schema = strict;
  descriptor.origin = origin;
  descriptor.endpoint_path = protocol == provider_catalog::ProviderProtocol::google_generate_content
                                 ? "/v1beta/models/{model}:generateContent"
                                 : loopback_path(protocol, true);
  descriptor.default_model_id = kLoopbackModel;
  descriptor.models = {{kLoopbackModel, "Model A", 8192, 1000}};
  return descriptor;
}

// An OpenAI-style event stream whose content deltas are `text` in pieces of `size` bytes, then
// the stop and the end marker.
inline test_support::ScriptedReply chat_completion_deltas(std::string_view text,
                                                          std::size_t size) {
  std::vector<std::string> events;
  for (std::size_t at = 0; at < text.size(); at += size) {
    const foundation::Json delta = {
        {"choices", {{{"delta", {{"content", std::string(text.substr(at, size))}}}}}}};
    events.push_back(foundation::write_compact_json(delta));
  }
  events.push_back(R"({"choices":[{"delta":{},"finish_reason":"stop"}]})");
  events.push_back("[DONE]");
  test_support::ScriptedReply reply;
  reply.stream = true;
  reply.content_type = "text/event-stream";
  reply.pieces = test_support::sse_events(events);
  return reply;
}

}  // namespace vask::cloud_transport::testing
