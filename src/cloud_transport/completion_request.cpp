#include "cloud_transport/completion_request.hpp"

#include <string>

#include "foundation/base64.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::cloud_transport {

namespace {

using foundation::Json;
using provider_catalog::ProviderProtocol;

bool accepted_media_type(std::string_view media_type) {
  return media_type == "image/jpeg" || media_type == "image/png" || media_type == "image/gif" ||
         media_type == "image/webp";
}

// The system messages joined by a blank line, for the shapes that take one system text.
std::string system_text(const ProviderCompletionRequest& request) {
  std::string joined;
  bool first = true;
  for (const CloudMessage& message : request.messages) {
    if (message.role != CloudMessageRole::system) continue;
    if (!first) joined += "\n\n";
    joined += message.content;
    first = false;
  }
  return joined;
}

std::string_view role_text(CloudMessageRole role) {
  switch (role) {
    case CloudMessageRole::system:
      return "system";
    case CloudMessageRole::user:
      return "user";
    case CloudMessageRole::assistant:
      return "assistant";
  }
  return "user";
}

// Index of the last element of `entries` whose "role" is "user".
std::optional<std::size_t> last_user_entry(const Json& entries) {
  for (std::size_t i = entries.size(); i > 0; --i) {
    if (entries[i - 1]["role"] == "user") return i - 1;
  }
  return std::nullopt;
}

Json google_body(std::string_view model_id, const ProviderCompletionRequest& request) {
  Json body = Json::object();
  Json contents = Json::array();
  for (const CloudMessage& message : request.messages) {
    if (message.role == CloudMessageRole::system) continue;
    Json entry = Json::object();
    entry["role"] = message.role == CloudMessageRole::assistant ? "model" : "user";
    entry["parts"] = Json::array({Json{{"text", message.content}}});
    contents.push_back(std::move(entry));
  }
  body["contents"] = std::move(contents);
  body["generationConfig"] = Json{{"maxOutputTokens", request.max_output_tokens}};
  if (std::string system = system_text(request); !system.empty()) {
    body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", system}}})}};
  }
  apply_provider_thinking_config(ProviderProtocol::google_generate_content, model_id,
                                 request.thinking_level, body);
  apply_structured_output_schema(ProviderProtocol::google_generate_content,
                                 request.json_schema ? &*request.json_schema : nullptr, body);
  if (auto last = last_user_entry(body["contents"]); last && !request.images.empty()) {
    Json& parts = body["contents"][*last]["parts"];
    for (const CloudImage& image : request.images) {
      Json inline_data = Json::object();
      inline_data["mimeType"] = image.media_type;
      inline_data["data"] = foundation::base64_encode(image.data);
      parts.push_back(Json{{"inlineData", std::move(inline_data)}});
    }
  }
  return body;
}

// Turns the last user message's content into a text part followed by one part per image.
template <class ImagePart>
void attach_images(const ProviderCompletionRequest& request, Json& messages, ImagePart part) {
  auto last = last_user_entry(messages);
  if (!last || request.images.empty()) return;
  Json& message = messages[*last];
  Json content = Json::array();
  Json text = Json::object();
  text["type"] = "text";
  text["text"] = message["content"];
  content.push_back(std::move(text));
  for (const CloudImage& image : request.images) content.push_back(part(image));
  message["content"] = std::move(content);
}

Json anthropic_body(std::string_view model_id, const ProviderCompletionRequest& request) {
  Json body = Json::object();
  body["model"] = std::string(model_id);
  body["max_tokens"] = request.max_output_tokens;
  Json messages = Json::array();
  for (const CloudMessage& message : request.messages) {
    if (message.role == CloudMessageRole::system) continue;
    Json entry = Json::object();
    entry["role"] = std::string(role_text(message.role));
    entry["content"] = message.content;
    messages.push_back(std::move(entry));
  }
  body["messages"] = std::move(messages);
  if (std::string system = system_text(request); !system.empty()) body["system"] = system;
  apply_provider_thinking_config(ProviderProtocol::anthropic_messages, model_id,
                                 request.thinking_level, body);
  apply_structured_output_schema(ProviderProtocol::anthropic_messages,
                                 request.json_schema ? &*request.json_schema : nullptr, body);
  attach_images(request, body["messages"], [](const CloudImage& image) {
    Json source = Json::object();
    source["type"] = "base64";
    source["media_type"] = image.media_type;
    source["data"] = foundation::base64_encode(image.data);
    Json part = Json::object();
    part["type"] = "image";
    part["source"] = std::move(source);
    return part;
  });
  body["stream"] = true;
  return body;
}

Json openai_body(std::string_view model_id, const ProviderCompletionRequest& request) {
  Json body = Json::object();
  body["model"] = std::string(model_id);
  Json messages = Json::array();
  for (const CloudMessage& message : request.messages) {
    Json entry = Json::object();
    entry["role"] = std::string(role_text(message.role));
    entry["content"] = message.content;
    messages.push_back(std::move(entry));
  }
  body["messages"] = std::move(messages);
  const bool completion_tokens_key =
      model_id.starts_with("gpt-5") || model_id == "o4-mini" || model_id == "o3";
  body[completion_tokens_key ? "max_completion_tokens" : "max_tokens"] = request.max_output_tokens;
  apply_provider_thinking_config(ProviderProtocol::open_ai_chat_completions, model_id,
                                 request.thinking_level, body);
  apply_structured_output_schema(ProviderProtocol::open_ai_chat_completions,
                                 request.json_schema ? &*request.json_schema : nullptr, body);
  attach_images(request, body["messages"], [](const CloudImage& image) {
    Json part = Json::object();
    part["type"] = "image_url";
    part["image_url"] = Json{
        {"url", "data:" + image.media_type + ";base64," + foundation::base64_encode(image.data)}};
    return part;
  });
  body["stream"] = true;
  body["stream_options"] = Json{{"include_usage", true}};
  return body;
}

}  // namespace

TransportResult<void> validate_completion_request(const ProviderCompletionRequest& request,
                                                  std::uint32_t model_max_output_tokens) {
  const auto invalid = transport_failure(CloudTransportErrorKind::CompletionRequestInvalid);
  if (request.messages.empty() || request.messages.size() > kMaxMessages) return invalid;
  if (request.max_output_tokens < 1 || request.max_output_tokens > model_max_output_tokens) {
    return invalid;
  }
  if (request.images.size() > kMaxImages) return invalid;
  std::size_t image_bytes = 0;
  for (const CloudImage& image : request.images) {
    if (!accepted_media_type(image.media_type)) return invalid;
    if (image.data.empty() || image.data.size() > kMaxImageBytes) return invalid;
    image_bytes += image.data.size();
  }
  if (image_bytes > kMaxImageBytes) return invalid;
  std::size_t message_bytes = 0;
  bool has_user = false;
  for (const CloudMessage& message : request.messages) {
    if (foundation::trim_white_space(message.content).empty()) return invalid;
    if (message.content.size() > kMaxMessageBytes) return invalid;
    message_bytes += message.content.size();
    has_user = has_user || message.role == CloudMessageRole::user;
  }
  if (message_bytes > kMaxMessageBytes || !has_user) return invalid;
  if (request.json_schema) return validate_structured_output_schema(*request.json_schema);
  return {};
}

Json streaming_completion_body(ProviderProtocol protocol, std::string_view model_id,
                               const ProviderCompletionRequest& request) {
  switch (protocol) {
    case ProviderProtocol::google_generate_content:
      return google_body(model_id, request);
    case ProviderProtocol::anthropic_messages:
      return anthropic_body(model_id, request);
    case ProviderProtocol::open_ai_chat_completions:
      return openai_body(model_id, request);
  }
  return Json::object();
}

}  // namespace vask::cloud_transport
