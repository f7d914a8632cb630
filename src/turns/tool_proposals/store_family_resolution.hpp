// The families whose data lives in the store: a chat's documents, its project's documents and
// scratchpad, and the assistant's internal memory. They are connected only where the store is
// open. The chat session decides which project an action may touch: the model never names it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "execution/documents/document_query_requests.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "turns/tool_proposals/artifact_family_resolution.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"

namespace vask::turns::tool_proposals {

class ChatSessionsPort {
 public:
  virtual ~ChatSessionsPort() = default;
  // The project of the stored session, if it has one; an error for an unknown session or a
  // store failure.
  virtual foundation::Result<std::optional<std::string>> session_project_id(
      std::string_view session_id) = 0;
};

class DocumentQueriesPort {
 public:
  virtual ~DocumentQueriesPort() = default;
  virtual foundation::Result<ResolvedToolProposal> resolve_document_query(
      std::string_view session_id, const OwnerCallContext& context,
      const execution::documents::DocumentQueryRequest& request) = 0;
  virtual bool accepts_project_query_context(const OwnerCallContext& context) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_project_document_query(
      const OwnerCallContext& context, std::string_view project_id,
      const execution::documents::ProjectDocumentQueryRequest& request) = 0;
};

// Project document comparison and the project scratchpad; each decodes its own arguments.
class ProjectToolsPort {
 public:
  virtual ~ProjectToolsPort() = default;
  virtual bool accepts_comparison_context(const OwnerCallContext& context) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_document_comparison_capability(
      const OwnerCallContext& context, std::string_view capability_id, std::string_view project_id,
      foundation::Json arguments) = 0;
  virtual bool accepts_scratchpad_context(const OwnerCallContext& context) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_project_scratchpad_capability(
      const OwnerCallContext& context, std::string_view capability_id, std::string_view project_id,
      foundation::Json arguments) = 0;
};

// What a memory effect records: the turn's ids, the session, the goal it serves and the
// session's project, if any.
struct MemoryEffectContextInputs {
  OwnerCallContext owner;
  std::string session_id;
  std::string source_goal_id;
  std::optional<std::string> project_id;
};

class InternalMemoryPort {
 public:
  virtual ~InternalMemoryPort() = default;
  virtual bool accepts_effect_context(const MemoryEffectContextInputs& inputs) = 0;
  virtual foundation::Result<ResolvedToolProposal> resolve_internal_memory_capability(
      const MemoryEffectContextInputs& inputs, std::string_view capability_id,
      foundation::Json arguments) = 0;
};

// Errors, in order: InvalidArguments without a session or for arguments other than exactly
// `documentId` and `sectionQuery`; ResolutionFailed for a refusal of the query resolver.
std::shared_ptr<CapabilityFamilyResolver> local_document_query_family(
    std::shared_ptr<DocumentQueriesPort> documents);

// Errors, in order: InvalidArguments without a session; ResolutionFailed for an unreadable
// session or one without a project; InvalidArguments for an unreadable request; ResolutionFailed
// for a refused effect context or a refusal of the query resolver.
std::shared_ptr<CapabilityFamilyResolver> project_document_query_family(
    std::shared_ptr<ChatSessionsPort> sessions, std::shared_ptr<DocumentQueriesPort> documents);

// Errors, in order: InvalidArguments without a session; ResolutionFailed for an unreadable
// session, one without a project, a refused effect context or a refusal of the resolver.
std::shared_ptr<CapabilityFamilyResolver> project_document_comparison_family(
    std::shared_ptr<ChatSessionsPort> sessions, std::shared_ptr<ProjectToolsPort> tools);
std::shared_ptr<CapabilityFamilyResolver> project_scratchpad_family(
    std::shared_ptr<ChatSessionsPort> sessions, std::shared_ptr<ProjectToolsPort> tools);

// Errors, in order: InvalidArguments without a session; ResolutionFailed for an unreadable
// session, a refused effect context or a refusal of the memory resolver. A session without a
// project is fine.
std::shared_ptr<CapabilityFamilyResolver> internal_memory_family(
    std::shared_ptr<ChatSessionsPort> sessions, std::shared_ptr<InternalMemoryPort> memory);

}  // namespace vask::turns::tool_proposals
