#include "turns/tool_proposals/store_family_resolution.hpp"

#include <utility>

#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

using execution::documents::DocumentQueryRequest;
using execution::documents::ProjectDocumentQueryRequest;

// The turn's chat session. Errors: InvalidArguments when it is absent or empty.
ToolProposalResult<std::string> required_session(const ToolProposalResolutionContext& context) {
  if (!context.session_id || context.session_id->empty()) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  return *context.session_id;
}

// The session's optional project. Errors: ResolutionFailed when the session cannot be read.
ToolProposalResult<std::optional<std::string>> session_project(ChatSessionsPort& sessions,
                                                               std::string_view session_id) {
  auto project = sessions.session_project_id(session_id);
  if (!project) return std::unexpected(ToolProposalError::resolution_failed());
  return std::move(*project);
}

// The project the session belongs to. Errors: InvalidArguments without a session;
// ResolutionFailed for an unreadable session or one outside any project.
ToolProposalResult<std::string> session_project_required(
    ChatSessionsPort& sessions, const ToolProposalResolutionContext& context) {
  auto session = required_session(context);
  if (!session) return std::unexpected(session.error());
  auto project = session_project(sessions, *session);
  if (!project) return std::unexpected(project.error());
  if (!*project) return std::unexpected(ToolProposalError::resolution_failed());
  return std::move(**project);
}

ToolProposalResult<ResolvedToolProposal> resolved_or_failed(
    foundation::Result<ResolvedToolProposal> resolved) {
  if (!resolved) return std::unexpected(ToolProposalError::resolution_failed());
  return std::move(*resolved);
}

class LocalDocumentQueryFamily final : public CapabilityFamilyResolver {
 public:
  explicit LocalDocumentQueryFamily(std::shared_ptr<DocumentQueriesPort> documents)
      : documents_(std::move(documents)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto session = required_session(context);
    if (!session) return std::unexpected(session.error());
    auto request = from_arguments<DocumentQueryRequest>(std::move(proposal.arguments));
    if (!request) return std::unexpected(request.error());
    return resolved_or_failed(
        documents_->resolve_document_query(*session, owner_call_context(context), *request));
  }

 private:
  std::shared_ptr<DocumentQueriesPort> documents_;
};

class ProjectDocumentQueryFamily final : public CapabilityFamilyResolver {
 public:
  ProjectDocumentQueryFamily(std::shared_ptr<ChatSessionsPort> sessions,
                             std::shared_ptr<DocumentQueriesPort> documents)
      : sessions_(std::move(sessions)), documents_(std::move(documents)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto project = session_project_required(*sessions_, context);
    if (!project) return std::unexpected(project.error());
    auto request = from_arguments<ProjectDocumentQueryRequest>(std::move(proposal.arguments));
    if (!request) return std::unexpected(request.error());
    const OwnerCallContext owner = owner_call_context(context);
    if (!documents_->accepts_project_query_context(owner)) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    return resolved_or_failed(documents_->resolve_project_document_query(owner, *project, *request));
  }

 private:
  std::shared_ptr<ChatSessionsPort> sessions_;
  std::shared_ptr<DocumentQueriesPort> documents_;
};

// Comparison and scratchpad: the same steps over their own context and resolver.
class ProjectToolFamily final : public CapabilityFamilyResolver {
 public:
  ProjectToolFamily(std::shared_ptr<ChatSessionsPort> sessions,
                    std::shared_ptr<ProjectToolsPort> tools, bool scratchpad)
      : sessions_(std::move(sessions)), tools_(std::move(tools)), scratchpad_(scratchpad) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto project = session_project_required(*sessions_, context);
    if (!project) return std::unexpected(project.error());
    const OwnerCallContext owner = owner_call_context(context);
    const bool accepted = scratchpad_ ? tools_->accepts_scratchpad_context(owner)
                                      : tools_->accepts_comparison_context(owner);
    if (!accepted) return std::unexpected(ToolProposalError::resolution_failed());
    return resolved_or_failed(
        scratchpad_ ? tools_->resolve_project_scratchpad_capability(
                          owner, proposal.capability_id, *project, std::move(proposal.arguments))
                    : tools_->resolve_document_comparison_capability(
                          owner, proposal.capability_id, *project, std::move(proposal.arguments)));
  }

 private:
  std::shared_ptr<ChatSessionsPort> sessions_;
  std::shared_ptr<ProjectToolsPort> tools_;
  bool scratchpad_;
};

class InternalMemoryFamily final : public CapabilityFamilyResolver {
 public:
  InternalMemoryFamily(std::shared_ptr<ChatSessionsPort> sessions,
                       std::shared_ptr<InternalMemoryPort> memory)
      : sessions_(std::move(sessions)), memory_(std::move(memory)) {}

  ToolProposalResult<ResolvedToolProposal> resolve(
      CapabilityToolProposal proposal, const ToolProposalResolutionContext& context) override {
    auto session = required_session(context);
    if (!session) return std::unexpected(session.error());
    auto project = session_project(*sessions_, *session);
    if (!project) return std::unexpected(project.error());
    const MemoryEffectContextInputs inputs{owner_call_context(context), std::move(*session),
                                           context.goal_id, std::move(*project)};
    if (!memory_->accepts_effect_context(inputs)) {
      return std::unexpected(ToolProposalError::resolution_failed());
    }
    return resolved_or_failed(memory_->resolve_internal_memory_capability(
        inputs, proposal.capability_id, std::move(proposal.arguments)));
  }

 private:
  std::shared_ptr<ChatSessionsPort> sessions_;
  std::shared_ptr<InternalMemoryPort> memory_;
};

}  // namespace

std::shared_ptr<CapabilityFamilyResolver> local_document_query_family(
    std::shared_ptr<DocumentQueriesPort> documents) {
  return std::make_shared<LocalDocumentQueryFamily>(std::move(documents));
}

std::shared_ptr<CapabilityFamilyResolver> project_document_query_family(
    std::shared_ptr<ChatSessionsPort> sessions, std::shared_ptr<DocumentQueriesPort> documents) {
  return std::make_shared<ProjectDocumentQueryFamily>(std::move(sessions), std::move(documents));
}

std::shared_ptr<CapabilityFamilyResolver> project_document_comparison_family(
    std::shared_ptr<ChatSessionsPort> sessions, std::shared_ptr<ProjectToolsPort> tools) {
  return std::make_shared<ProjectToolFamily>(std::move(sessions), std::move(tools), false);
}

std::shared_ptr<CapabilityFamilyResolver> project_scratchpad_family(
    std::shared_ptr<ChatSessionsPort> sessions, std::shared_ptr<ProjectToolsPort> tools) {
  return std::make_shared<ProjectToolFamily>(std::move(sessions), std::move(tools), true);
}

std::shared_ptr<CapabilityFamilyResolver> internal_memory_family(
    std::shared_ptr<ChatSessionsPort> sessions, std::shared_ptr<InternalMemoryPort> memory) {
  return std::make_shared<InternalMemoryFamily>(std::move(sessions), std::move(memory));
}

}  // namespace vask::turns::tool_proposals
