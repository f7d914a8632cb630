// Switching air-gap mode: the stored setting and the process-wide flag change together. Switching
// on raises the flag and waits for the network to drain before anything else; switching off lowers
// it only once the setting is stored. Switches never overlap in the process, and each ends with
// the flag following the setting as it was stored, whatever the request or its replay said.
#pragma once

#include <expected>
#include <optional>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/profile_records.hpp"
#include "data/store/data_store.hpp"
#include "desktop/app_handle.hpp"
#include "visible_browser/visible_browser_manager.hpp"

namespace vask::data::commands {

inline constexpr const char* kAirGapModeChangedEvent = "vask://air-gap-mode-changed";
inline constexpr const char* kAirGapBrowserCloseDiagnostic =
    "Air-Gap Mode could not close the visible Browser";

struct AirGapSwitchOutcome {
  // The store's answer, or the visible browser's failure while switching on.
  std::expected<MutationResult<EnterpriseSecurityStatus>, NativeDataError> result;
  // The setting read back after the store call; absent when it could not be read.
  std::optional<EnterpriseSecurityStatus> stored;
};

// The whole switch, under a process-wide lock:
// 1. for "on": network::airgap::activate, then the browser's close_for_air_gap; a failed close
//    lowers the flag again if it was down before and ends the switch with the browser's code and
//    kAirGapBrowserCloseDiagnostic, storing nothing;
// 2. data::store::save_air_gap_mode (fresh or replayed; an exception becomes data_worker_failed);
// 3. the stored setting is read back: on keeps the flag raised (raising it and closing the
//    browser when it was down), off lowers it; unreadable leaves the flag as it is;
// 4. when the store answered, kAirGapModeChangedEvent goes to every window of `app` with the
//    setting read back (the store's answer when unreadable).
// Requires: called on a blocking-pool or other worker thread (it may wait for the network).
AirGapSwitchOutcome switch_air_gap_mode(const store::DataStore& store,
                                        const visible_browser::VisibleBrowserManager& browser,
                                        const desktop::AppHandle& app,
                                        const SetAirGapModeRequest& request);

}  // namespace vask::data::commands
