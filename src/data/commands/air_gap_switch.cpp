#include "data/commands/air_gap_switch.hpp"

#include <mutex>
#include <string>

#include "data/store/profile/security_store.hpp"
#include "foundation/record.hpp"
#include "network/airgap.hpp"

namespace vask::data::commands {
namespace {

// Serialises whole switches, so that the flag and the stored setting cannot end apart.
std::mutex g_air_gap_switch;

using SaveOutcome = std::expected<MutationResult<EnterpriseSecurityStatus>, NativeDataError>;

// The store call; an exception escaping it is answered like a failed blocking job, and the
// switch still goes on to follow whatever was stored.
SaveOutcome save_setting(const store::DataStore& store, const SetAirGapModeRequest& request) {
  try {
    return store::save_air_gap_mode(store, request);
  } catch (...) {
    return std::unexpected(NativeDataError::make(
        kDataWorkerFailed, "the air-gap setting write ended on an internal fault"));
  }
}

// Raises the flag, waits for the network to drain and closes the browser.
std::expected<void, visible_browser::VisibleBrowserFailure> enter_air_gap(
    const visible_browser::VisibleBrowserManager& browser, const desktop::AppHandle& app) {
  network::airgap::activate();
  return browser.close_for_air_gap(app);
}

}  // namespace

AirGapSwitchOutcome switch_air_gap_mode(const store::DataStore& store,
                                        const visible_browser::VisibleBrowserManager& browser,
                                        const desktop::AppHandle& app,
                                        const SetAirGapModeRequest& request) {
  std::lock_guard<std::mutex> lock(g_air_gap_switch);
  const bool previous = network::airgap::air_gap_mode_active();
  if (request.enabled) {
    if (auto closed = enter_air_gap(browser, app); !closed) {
      if (!previous) network::airgap::deactivate();
      return {std::unexpected(NativeDataError::make(closed.error().code,
                                                    kAirGapBrowserCloseDiagnostic)),
              std::nullopt};
    }
  }
  AirGapSwitchOutcome outcome{save_setting(store, request), std::nullopt};
  try {
    auto stored = store::get_enterprise_security_status(store);
    if (stored) outcome.stored = *stored;
  } catch (...) {
    // Unreadable: the flag stays as it is.
  }
  if (outcome.stored && !outcome.stored->air_gap_mode) {
    network::airgap::deactivate();
  } else if (outcome.stored && !network::airgap::air_gap_mode_active()) {
    // A replay or a failed write left the setting on while the flag was down. The browser's
    // failure cannot undo what is stored, so the flag stays raised either way.
    static_cast<void>(enter_air_gap(browser, app));
  }
  // Sent before the lock is let go, so that the windows see the switches in the order they ran.
  if (outcome.result) {
    const EnterpriseSecurityStatus& status =
        outcome.stored ? *outcome.stored : outcome.result->value;
    app.emit_all(kAirGapModeChangedEvent, foundation::write_json_value(status));
  }
  return outcome;
}

}  // namespace vask::data::commands
