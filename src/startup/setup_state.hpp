// The setup-journey state: what `startup-state.json` in the data root holds (the accepted
// end-user agreement and the run-time setup snapshot) and the snapshot handed to each turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/record.hpp"

namespace vask::startup {

inline constexpr std::string_view kStartupStateFileName = "startup-state.json";

// The version of the end-user agreement this build asks the user to accept. Raising it makes
// every earlier acceptance stale.
inline constexpr std::string_view kCurrentLicenseVersion = "2025.1";

// What a turn may rely on: whether the models are in place and setup is done, and the cloud
// provider and model connected during setup (both given or both absent).
struct RuntimeSetupState {
  bool routing_model_ready = false;
  bool assistant_model_ready = false;
  std::optional<std::string> cloud_provider_id;
  std::optional<std::string> cloud_model_id;
  bool cloud_connection_verified = false;
  bool completed = false;

  friend bool operator==(const RuntimeSetupState&, const RuntimeSetupState&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RuntimeSetupState;
    return open_record("RuntimeSetupState",
                       defaulted(&T::routing_model_ready, "routingModelReady"),
                       defaulted(&T::assistant_model_ready, "assistantModelReady"),
                       optional(&T::cloud_provider_id, "cloudProviderId"),
                       optional(&T::cloud_model_id, "cloudModelId"),
                       defaulted(&T::cloud_connection_verified, "cloudConnectionVerified"),
                       defaulted(&T::completed, "completed"));
  }
};

// The persisted setup-journey state. Absent keys read as their defaults, so a fresh install and
// `{}` mean the same: nothing accepted, nothing ready.
struct StartupState {
  std::optional<std::string> accepted_license_version;
  std::optional<std::int64_t> license_accepted_at_ms;  // Unix milliseconds
  RuntimeSetupState setup;

  friend bool operator==(const StartupState&, const StartupState&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = StartupState;
    return open_record("StartupState",
                       optional(&T::accepted_license_version, "acceptedLicenseVersion"),
                       optional(&T::license_accepted_at_ms, "licenseAcceptedAtMs"),
                       defaulted(&T::setup, "setup"));
  }
};

}  // namespace vask::startup
