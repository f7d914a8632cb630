// The error of every computer-use operation: a kind with a fixed English text; only a driver
// failure carries a detail. Codes belong to the parts that report it.
#pragma once

#include <string>

namespace vask::computer_use {

struct ComputerUseError {
  enum class Kind {
    accessibility_required,
    invalid_request,
    no_observation,
    stale_reference,
    surface_changed,
    target_unavailable,
    focus_unavailable,
    secure_field,
    driver_failed,
    postcondition_failed,
  };

  Kind kind = Kind::invalid_request;
  std::string detail;  // the driver's text; empty for every other kind

  static ComputerUseError driver_failure(std::string detail) {
    return {Kind::driver_failed, std::move(detail)};
  }

  // The kind's fixed text; a driver failure appends its detail.
  std::string message() const;

  friend bool operator==(const ComputerUseError&, const ComputerUseError&) = default;
};

}  // namespace vask::computer_use
