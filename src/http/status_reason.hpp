// The standard reason phrase of an HTTP status code, for messages that name a status.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vask::http {

// The phrase registered for `status` ("Forbidden" for 403); none for an unregistered number.
std::optional<std::string_view> status_reason_phrase(std::uint16_t status);

}  // namespace vask::http
