// Provider descriptors that point at a loopback server, one per request shape, for the tests of
// completions and connection tests.
#pragma once

#include <string>

#include "provider_catalog/cloud_provider_descriptor.hpp"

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

}  // namespace vask::cloud_transport::testing
