// Standard Base64 (RFC 4648, with "=" padding), as HTTP headers and JSON payloads carry bytes.
#pragma once

#include <string>
#include <string_view>

namespace vask::foundation {

// `bytes` in standard Base64 with padding: 4 characters for every 3 bytes begun.
std::string base64_encode(std::string_view bytes);

}  // namespace vask::foundation
