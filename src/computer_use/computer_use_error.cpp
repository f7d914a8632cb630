#include "computer_use/computer_use_error.hpp"

namespace vask::computer_use {

std::string ComputerUseError::message() const {
  switch (kind) {
    case Kind::accessibility_required:
      return "Accessibility permission is required for app control";
    case Kind::invalid_request: return "the computer-use request is invalid";
    case Kind::no_observation: return "the computer-use session has no current observation";
    case Kind::stale_reference: return "the computer-use observation or reference is stale";
    case Kind::surface_changed: return "the active application, window, origin, or page changed";
    case Kind::target_unavailable:
      return "the target is unavailable or does not support this action";
    case Kind::focus_unavailable:
      return "macOS Accessibility has no focused application window to observe";
    case Kind::secure_field: return "secure fields require direct human control";
    case Kind::driver_failed: return "the native accessibility driver failed: " + detail;
    case Kind::postcondition_failed: return "the native postcondition was not observed";
  }
  return "the computer-use request is invalid";
}

}  // namespace vask::computer_use
