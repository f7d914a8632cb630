#include "cloud_transport/internal/provider_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "foundation/json.hpp"
#include "foundation/json_reader.hpp"

namespace vask::cloud_transport {

namespace {

constexpr std::string_view kRedacted = "[redacted]";

// The string at `pointer` inside `json`, when there is one.
std::optional<std::string> string_at(const foundation::Json& json, const char* pointer) {
  const foundation::Json::json_pointer path(pointer);
  if (!json.contains(path)) return std::nullopt;
  const foundation::Json& value = json.at(path);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<std::string> code_text(provider_catalog::ProviderProtocol protocol,
                                     const foundation::Json& json) {
  using enum provider_catalog::ProviderProtocol;
  switch (protocol) {
    case google_generate_content:
      return string_at(json, "/error/status");
    case anthropic_messages:
      return string_at(json, "/error/type");
    case open_ai_chat_completions:
      if (json.contains(foundation::Json::json_pointer("/error/code"))) {
        return string_at(json, "/error/code");
      }
      return string_at(json, "/error/type");
  }
  return std::nullopt;
}

}  // namespace

std::string sanitize_provider_text(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  bool pending_space = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(
      std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
  std::int32_t offset = 0;
  while (offset < length && characters < kProviderTextMaxCharacters) {
    const std::int32_t start = offset;
    UChar32 scalar = 0;
    U8_NEXT(bytes, offset, length, scalar);
    if (scalar >= 0 && u_hasBinaryProperty(scalar, UCHAR_WHITE_SPACE)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out.push_back(' ');
      ++characters;
      pending_space = false;
      if (characters == kProviderTextMaxCharacters) break;
    }
    // An invalid sequence counts as one character per byte.
    const std::int32_t end = scalar < 0 ? start + 1 : offset;
    offset = end;
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    ++characters;
  }
  return out;
}

std::string redact_and_sanitize_provider_text(std::string_view text, std::string_view secret) {
  if (secret.empty()) return sanitize_provider_text(text);
  std::string redacted;
  std::size_t from = 0;
  for (std::size_t at = text.find(secret); at != std::string_view::npos;
       at = text.find(secret, from)) {
    redacted.append(text.substr(from, at - from));
    redacted.append(kRedacted);
    from = at + secret.size();
  }
  redacted.append(text.substr(from));
  return sanitize_provider_text(redacted);
}

std::string safe_provider_error_detail(provider_catalog::ProviderProtocol protocol,
                                       std::string_view body, std::string_view api_key) {
  foundation::Result<foundation::Json> json = foundation::read_json(body);
  if (!json) return "request rejected";
  std::string code;
  std::string message;
  if (auto found = code_text(protocol, *json)) {
    code = redact_and_sanitize_provider_text(*found, api_key);
  }
  if (auto found = string_at(*json, "/error/message")) {
    message = redact_and_sanitize_provider_text(*found, api_key);
  }
  if (code.empty() && message.empty()) return "request rejected";
  if (code.empty()) return message;
  if (message.empty()) return code;
  return sanitize_provider_text(code + ": " + message);
}

}  // namespace vask::cloud_transport
