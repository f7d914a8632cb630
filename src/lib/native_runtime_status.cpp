#include "lib/internal/native_runtime_status.hpp"

#include <utility>

namespace vask::lib {

NativeRuntimeStatus NativeRuntimeStatusCell::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

void NativeRuntimeStatusCell::mark_ready() {
  settle(NativeRuntimeStatus{NativeRuntimeState::ready, std::nullopt, std::nullopt, std::nullopt});
}

void NativeRuntimeStatusCell::mark_failed(std::string_view stage, const foundation::Error& error) {
  settle(NativeRuntimeStatus{NativeRuntimeState::failed, std::string(stage), error.code,
                             error.message});
}

void NativeRuntimeStatusCell::settle(NativeRuntimeStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_.state == NativeRuntimeState::starting) status_ = std::move(status);
}

}  // namespace vask::lib
