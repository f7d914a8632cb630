// Build constants that name this application to the operating system: the bundle identifier (the
// data folder name and the root of every Keychain service name) and the product version.
#pragma once

#include <string_view>

namespace vask::platform {

inline constexpr std::string_view kBundleIdentifier = "ai.pelmar.vask.ktq.zelk2";
inline constexpr std::string_view kProductVersion = "0.1.0";

}  // namespace vask::platform
