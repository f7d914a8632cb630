// The failure of a model-registry writer (local models, cloud connections) that could not reach
// its connection: a poisoned write lock is reported in the registry's own words.
#pragma once

#include "data/native_data_error.hpp"
#include "data/store/journal/accessors.hpp"

namespace vask::data::store {

inline NativeDataError model_registry_access_failure(const AccessFailure& failure) {
  if (failure.reason == AccessFailureReason::write_lock_broken) {
    return NativeDataError::make(kDataLockFailed, "model registry lock unavailable");
  }
  return failure.error;
}

}  // namespace vask::data::store
