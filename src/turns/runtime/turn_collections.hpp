// What the parts of one running turn collect while it runs, shared between the turn entry and the
// pipeline: the completed effects and the reconstruction receipts of reshaped tool arguments. A
// failed turn carries a snapshot of both.
//
// Thread safety: every member may be called from any thread. An exception escaping an update
// leaves the collections as the update left them; later snapshots still read them.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "turns/completed_effects.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"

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

  // Appends one reconstruction receipt, in recording order.
  void record_reconstruction_receipt(tool_proposals::SchemaProjectionReconstructionReceiptV2 r) {
    std::lock_guard lock(mutex_);
    reconstruction_receipts_.push_back(std::move(r));
  }

  // A copy of the reconstruction receipts, in recording order.
  std::vector<tool_proposals::SchemaProjectionReconstructionReceiptV2> reconstruction_receipts()
      const {
    std::lock_guard lock(mutex_);
    return reconstruction_receipts_;
  }

 private:
  mutable std::mutex mutex_;
  CompletedEffectSetV1 completed_effects_;
  std::vector<tool_proposals::SchemaProjectionReconstructionReceiptV2> reconstruction_receipts_;
};

}  // namespace vask::turns::runtime
