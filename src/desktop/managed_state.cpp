#include "desktop/managed_state.hpp"

#include <mutex>

namespace vask::desktop {

foundation::Status ManagedState::insert(std::type_index type, std::shared_ptr<void> value) {
  if (!value) return foundation::fail("state_missing", "a managed state must not be empty");
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (!values_.try_emplace(type, std::move(value)).second) {
    return foundation::fail("state_already_managed", "a state of this type is already managed");
  }
  return {};
}

std::shared_ptr<void> ManagedState::find(std::type_index type) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  const auto found = values_.find(type);
  return found == values_.end() ? nullptr : found->second;
}

}  // namespace vask::desktop
