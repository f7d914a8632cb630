// What the parts of one running turn collect while it runs, shared between the turn entry and the
// pipeline: the completed effects. A failed turn carries a snapshot of them.
//
// Thread safety: every member may be called from any thread. An exception escaping an update
// leaves the set as the update left it; later snapshots still read it.
#pragma once

#include <mutex>
#include <utility>

#include "turns/completed_effects.hpp"

namespace vask::turns::runtime {

class TurnCollections {
 public:
  // Runs `update` on the completed effects under their mutex and gives its value.
  template <class F>
  decltype(auto) update_completed_effects(F&& update) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(update)(completed_effects_);
  }

  // A copy of the completed effects.
  CompletedEffectSetV1 completed_effects() const {
    std::lock_guard lock(mutex_);
    return completed_effects_;
  }

 private:
  mutable std::mutex mutex_;
  CompletedEffectSetV1 completed_effects_;
};

}  // namespace vask::turns::runtime
