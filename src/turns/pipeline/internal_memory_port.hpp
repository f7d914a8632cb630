// The product's port over the store for the memory capabilities: a model's proposal resolved
// against the chat's session and project, never with the management surface's reach.
#pragma once

#include <string_view>

#include "data/store/data_store.hpp"
#include "turns/tool_proposals/store_family_resolution.hpp"

namespace vask::turns::pipeline {

class StoreInternalMemoryPort final : public tool_proposals::InternalMemoryPort {
 public:
  explicit StoreInternalMemoryPort(data::store::DataStore store) : store_(std::move(store)) {}

  // Whether the turn's ids, session, goal and project make a valid memory effect context.
  bool accepts_effect_context(const tool_proposals::MemoryEffectContextInputs& inputs) override;

  // Errors: the resolver's code and diagnostic (InternalMemoryError).
  foundation::Result<tool_proposals::ResolvedToolProposal> resolve_internal_memory_capability(
      const tool_proposals::MemoryEffectContextInputs& inputs, std::string_view capability_id,
      foundation::Json arguments) override;

 private:
  data::store::DataStore store_;
};

}  // namespace vask::turns::pipeline
