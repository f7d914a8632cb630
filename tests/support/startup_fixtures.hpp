// Setup-journey states for tests: a completed setup, written as the startup-state.json of a data
// root, so that tests of turns and commands start past the setup journey.
#pragma once

#include <filesystem>
#include <string>

#include "foundation/error.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/private_files.hpp"
#include "foundation/record.hpp"
#include "startup/setup_state.hpp"

namespace vask::test_support {

// The current agreement accepted, both models ready, setup completed, no cloud connection.
inline startup::StartupState completed_setup_state() {
  startup::StartupState state;
  state.accepted_license_version = std::string(startup::kCurrentLicenseVersion);
  state.license_accepted_at_ms = 1'700'000'000'000;
  state.setup.routing_model_ready = true;
  state.setup.assistant_model_ready = true;
  state.setup.completed = true;
  return state;
}

// Writes `state` as the state file of `data_root`. Requires: the folder exists.
[[nodiscard]] inline foundation::Status write_setup_state(const std::filesystem::path& data_root,
                                                          const startup::StartupState& state) {
  return foundation::write_file_atomically(
      data_root / startup::kStartupStateFileName,
      foundation::write_compact_json(foundation::write_json_value(state)));
}

[[nodiscard]] inline foundation::Status write_completed_setup_state(
    const std::filesystem::path& data_root) {
  return write_setup_state(data_root, completed_setup_state());
}

}  // namespace vask::test_support
