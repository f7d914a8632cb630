// Binds the documents a turn may read into its tool proposal contract: the document query tool may
// name only the chat's attachments with extracted metadata, and the project document tools only
// the documents of the chat's project. Each binding narrows the argument schemas (tool entry and
// answer alternative alike) and returns the trusted data that lists the documents.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_records.hpp"
#include "data/project_records.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// The store as the project binding reads it.
class ProjectDocumentsPort {
 public:
  virtual ~ProjectDocumentsPort() = default;
  // The chat session's project id, nothing when the chat is not in a project; an error for an
  // unknown session or a store failure.
  virtual foundation::Result<std::optional<std::string>> project_of_session(
      std::string_view session_id) = 0;
  // The project's documents in store order.
  virtual foundation::Result<std::vector<data::ProjectDocumentRecord>> list_project_documents(
      std::string_view project_id) = 0;
};

// Nothing when the contract offers no "document.local.query_section"; else its `documentId`
// limited to the attachments with document metadata, and the data listing them (with their
// first 128 sections). Errors: ResolverUnavailable when no attachment has metadata;
// InvalidArguments for a contract of the wrong shape.
ToolProposalResult<std::optional<foundation::Json>> bind_trusted_document_query_contract(
    foundation::Json& contract,
    const std::vector<attachments::contracts::PersistedAttachment>& attachments);

// Nothing when the contract offers no project document tool; else the comparison tools' document
// members limited to the project's documents, and the data listing them. Errors:
// ResolutionFailed when the session or the documents cannot be read; ResolverUnavailable (the
// first project tool) outside a project, without documents, or with one document when a
// comparison is offered; InvalidArguments for a contract of the wrong shape.
ToolProposalResult<std::optional<foundation::Json>> bind_trusted_project_document_contract(
    foundation::Json& contract, ProjectDocumentsPort& store, std::string_view session_id);

}  // namespace vask::turns::tool_proposals
