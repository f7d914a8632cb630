// The error of the setup-journey store: a code for the program and one English sentence for
// people. Callers pass the sentence on unchanged as a command's error text or diagnostic.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vask::startup {

enum class StartupErrorCode {
  license_required,    // the current end-user agreement is not recorded as accepted
  provider_unknown,    // the provider is not a built-in one
  model_unavailable,   // the model is not one of the provider's models
  lock_poisoned,       // the store's lock broke while it was held
  state_unreadable,    // startup-state.json exists but could not be read
  state_invalid,       // startup-state.json does not hold a valid setup state
  state_write_failed,  // startup-state.json could not be replaced
};

struct StartupError {
  StartupErrorCode code;
  std::string message;  // the display text

  friend bool operator==(const StartupError&, const StartupError&) = default;
};

template <class T>
using StartupResult = std::expected<T, StartupError>;
using StartupStatus = std::expected<void, StartupError>;

inline std::unexpected<StartupError> startup_failure(StartupErrorCode code, std::string message) {
  return std::unexpected(StartupError{code, std::move(message)});
}

}  // namespace vask::startup
