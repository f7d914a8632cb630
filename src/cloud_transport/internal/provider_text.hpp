// Provider text made safe to show and to log: white space collapsed, at most 320 characters, and
// the request's API key replaced by "[redacted]".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "provider_catalog/provider_protocol.hpp"

namespace vask::cloud_transport {

inline constexpr std::size_t kProviderTextMaxCharacters = 320;

// Splits at Unicode white space, drops empty pieces, joins with one space and keeps the first
// 320 Unicode scalar values. Other control characters pass through.
std::string sanitize_provider_text(std::string_view text);

// Replaces each non-overlapping occurrence of `secret` (left to right, exact bytes) by
// "[redacted]", then sanitises. An empty secret only sanitises.
std::string redact_and_sanitize_provider_text(std::string_view text, std::string_view secret);

// The short detail of a provider's error body: the shape's error code text and "/error/message",
// each redacted and sanitised, as "code: message", either alone, or "request rejected" when the
// body is not JSON or names neither. At most 320 characters. Cannot fail.
std::string safe_provider_error_detail(provider_catalog::ProviderProtocol protocol,
                                       std::string_view body, std::string_view api_key);

}  // namespace vask::cloud_transport
