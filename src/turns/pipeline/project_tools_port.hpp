// The product's port over the store for the project families: the document comparison and the
// project scratchpad, each bound to the project of the turn's chat session.
#pragma once

#include <string_view>

#include "data/store/data_store.hpp"
#include "turns/tool_proposals/store_family_resolution.hpp"

namespace vask::turns::pipeline {

class StoreProjectToolsPort final : public tool_proposals::ProjectToolsPort {
 public:
  explicit StoreProjectToolsPort(data::store::DataStore store) : store_(std::move(store)) {}

  bool accepts_comparison_context(const tool_proposals::OwnerCallContext& context) override;

  // Errors: "document_comparison_resolution_failed" carrying the resolver's text.
  foundation::Result<tool_proposals::ResolvedToolProposal> resolve_document_comparison_capability(
      const tool_proposals::OwnerCallContext& context, std::string_view capability_id,
      std::string_view project_id, foundation::Json arguments) override;

  bool accepts_scratchpad_context(const tool_proposals::OwnerCallContext& context) override;

  // Errors: "project_scratchpad_resolution_failed" carrying the resolver's text.
  foundation::Result<tool_proposals::ResolvedToolProposal> resolve_project_scratchpad_capability(
      const tool_proposals::OwnerCallContext& context, std::string_view capability_id,
      std::string_view project_id, foundation::Json arguments) override;

 private:
  data::store::DataStore store_;
};

}  // namespace vask::turns::pipeline
