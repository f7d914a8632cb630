// The 21 Apple-app capabilities in variant order (shared by the request and the resolved record):
// each capability id with its request tag, the operation written into the resolved execution
// arguments and the effect, and the class of its effect.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vask::execution::apple_apps::resolver {

enum class EffectClass { read, write, send };

struct AppleAppCapability {
  std::string_view capability_id;  // "apple.mail.read"
  std::string_view request_tag;    // "mailRead", also the resolved record's "kind"
  std::string_view operation;      // "read_mail"
  EffectClass effect_class;
};

inline constexpr std::size_t kAppleAppCapabilityCount = 21;

extern const std::array<AppleAppCapability, kAppleAppCapabilityCount> kAppleAppCapabilities;

// The row index of `capability_id` (exact, case-sensitive), or nothing.
std::optional<std::size_t> find_apple_app_capability(std::string_view capability_id);

// The application component: the second dot-separated part of the id ("mail" of
// "apple.mail.read"). Requires: a capability id of the table.
std::string_view application_component(std::string_view capability_id);

}  // namespace vask::execution::apple_apps::resolver
