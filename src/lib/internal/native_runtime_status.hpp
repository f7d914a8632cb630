// How far the native runtime has come: starting while the bootstrap thread runs its stages, then
// ready, or failed with the stage, code and text of the first failure. The web interface polls it
// (command get_native_runtime_status) before it shows the workspace.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::lib {

enum class NativeRuntimeState { starting, ready, failed };

constexpr auto enum_texts(NativeRuntimeState) {
  using enum NativeRuntimeState;
  return std::to_array<foundation::EnumText<NativeRuntimeState>>(
      {{starting, "starting"}, {ready, "ready"}, {failed, "failed"}});
}

// The code of a failed start when a stage gives no better one.
inline constexpr const char* kNativeRuntimeInitializationFailed =
    "native_runtime_initialization_failed";

// The answer of get_native_runtime_status, e.g.
// {"state":"failed","stage":"database","code":"…","message":"…"}; stage, code and message are
// null unless the state is failed.
struct NativeRuntimeStatus {
  NativeRuntimeState state = NativeRuntimeState::starting;
  std::optional<std::string> stage;
  std::optional<std::string> code;
  std::optional<std::string> message;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = NativeRuntimeStatus;
    return open_record("NativeRuntimeStatus",
                       required(&T::state, "state"),
                       optional(&T::stage, "stage"),
                       optional(&T::code, "code"),
                       optional(&T::message, "message"));
  }

  friend bool operator==(const NativeRuntimeStatus&, const NativeRuntimeStatus&) = default;
};

// The one status of a running application, registered as its managed state. Written once by the
// bootstrap thread, read by any thread. Thread-safe.
class NativeRuntimeStatusCell {
 public:
  NativeRuntimeStatus current() const;

  // Settle the status. Only the first call of either has an effect: a settled start stays settled.
  void mark_ready();
  void mark_failed(std::string_view stage, const foundation::Error& error);

 private:
  void settle(NativeRuntimeStatus status);

  mutable std::mutex mutex_;
  NativeRuntimeStatus status_;  // guarded by mutex_
};

}  // namespace vask::lib
