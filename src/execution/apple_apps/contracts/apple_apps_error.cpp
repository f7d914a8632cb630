#include "execution/apple_apps/contracts/apple_apps_error.hpp"

#include <type_traits>

namespace vask::execution::apple_apps::contracts {

std::string AppleAppsError::message() const {
  return std::visit(
      [](const auto& reason) -> std::string {
        using Reason = std::decay_t<decltype(reason)>;
        if constexpr (std::is_same_v<Reason, InvalidRequest>) {
          return "Apple application request has invalid " + reason.field;
        } else if constexpr (std::is_same_v<Reason, InvalidLimit>) {
          return "Apple application request has invalid limit";
        } else if constexpr (std::is_same_v<Reason, QualificationRootRequired>) {
          return "Apple application request requires an isolated qualification root";
        } else if constexpr (std::is_same_v<Reason, ResolvedArguments>) {
          return "Apple application resolved arguments failed: " + reason.error.message();
        } else if constexpr (std::is_same_v<Reason, Serialization>) {
          return "Apple application request could not be serialized: " + reason.cause;
        } else if constexpr (std::is_same_v<Reason, CapabilityMismatch>) {
          return "Apple application arguments do not match the selected capability";
        } else {
          return "Apple application effect is invalid: " + reason.text;
        }
      },
      variant);
}

}  // namespace vask::execution::apple_apps::contracts
