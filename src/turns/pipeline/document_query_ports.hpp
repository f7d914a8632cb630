// The product's ports over the store for the document query families: the project of a chat
// session, and the resolution of a local attachment's section query and of a project document
// question.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/store/data_store.hpp"
#include "turns/tool_proposals/store_family_resolution.hpp"

namespace vask::turns::pipeline {

class StoreChatSessionsPort final : public tool_proposals::ChatSessionsPort {
 public:
  explicit StoreChatSessionsPort(data::store::DataStore store) : store_(std::move(store)) {}

  // Errors: the store error's code and diagnostic (an unknown session is "data_not_found").
  foundation::Result<std::optional<std::string>> session_project_id(
      std::string_view session_id) override;

 private:
  data::store::DataStore store_;
};

class StoreDocumentQueriesPort final : public tool_proposals::DocumentQueriesPort {
 public:
  explicit StoreDocumentQueriesPort(data::store::DataStore store) : store_(std::move(store)) {}

  // Errors: the resolver's code ("document_query_invalid", the store's "data_not_found" for an
  // attachment of another chat).
  foundation::Result<tool_proposals::ResolvedToolProposal> resolve_document_query(
      std::string_view session_id, const tool_proposals::OwnerCallContext& context,
      const execution::documents::DocumentQueryRequest& request) override;

  bool accepts_project_query_context(const tool_proposals::OwnerCallContext& context) override;

  // Errors: "project_document_query_resolution_failed" carrying the resolver's text.
  foundation::Result<tool_proposals::ResolvedToolProposal> resolve_project_document_query(
      const tool_proposals::OwnerCallContext& context, std::string_view project_id,
      const execution::documents::ProjectDocumentQueryRequest& request) override;

 private:
  data::store::DataStore store_;
};

}  // namespace vask::turns::pipeline
