// Long-lived objects shared by the command bodies (the store, the turn runtime, the managers),
// registered once each and looked up by their C++ type. A command's parameter label ("store",
// "manager") only names the state in error texts; two commands may use one label for two types.
#pragma once

#include <memory>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "foundation/error.hpp"

namespace vask::desktop {

class ManagedState {
 public:
  ManagedState() = default;
  ManagedState(const ManagedState&) = delete;
  ManagedState& operator=(const ManagedState&) = delete;

  // Registers `value` as the state of type T for the life of this registry.
  // Errors: "state_already_managed" when a T is registered already (the first one stays),
  // "state_missing" when `value` is null. Thread-safe.
  template <class T>
  foundation::Status manage(std::shared_ptr<T> value) {
    return insert(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
  }

  // The registered T, or null when none is registered yet. Thread-safe.
  template <class T>
  std::shared_ptr<T> get() const {
    return std::static_pointer_cast<T>(find(std::type_index(typeid(T))));
  }

 private:
  foundation::Status insert(std::type_index type, std::shared_ptr<void> value);
  std::shared_ptr<void> find(std::type_index type) const;

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vask::desktop
