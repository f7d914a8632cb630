#include "turns/pipeline/document_query_ports.hpp"

#include <utility>

#include "data/store/conversation/conversation_sessions.hpp"
#include "execution/documents/project_tool/project_document_query.hpp"
#include "execution/documents/tool/document_query_capability.hpp"

namespace vask::turns::pipeline {

namespace {

namespace project_tool = execution::documents::project_tool;

std::expected<project_tool::ProjectDocumentQueryEffectContext, std::string> effect_context(
    const tool_proposals::OwnerCallContext& context) {
  return project_tool::ProjectDocumentQueryEffectContext::create(
      context.turn_id, context.proposed_action_id, context.idempotency_key);
}

}  // namespace

foundation::Result<std::optional<std::string>> StoreChatSessionsPort::session_project_id(
    std::string_view session_id) {
  auto session = data::store::get_chat_session(store_, session_id);
  if (!session) return foundation::fail(session.error().code, session.error().diagnostic);
  return session->project_id;
}

foundation::Result<tool_proposals::ResolvedToolProposal>
StoreDocumentQueriesPort::resolve_document_query(
    std::string_view session_id, const tool_proposals::OwnerCallContext& context,
    const execution::documents::DocumentQueryRequest& request) {
  // The resolver's errors are codes ("document_query_invalid", the store's "data_not_found").
  auto resolved = execution::documents::tool::resolve_document_query(
      store_, session_id, context.turn_id, context.proposed_action_id, context.idempotency_key,
      request);
  if (!resolved) return foundation::fail(resolved.error(), resolved.error());
  return tool_proposals::ResolvedToolProposal{std::move(resolved->arguments),
                                              std::move(resolved->effect)};
}

bool StoreDocumentQueriesPort::accepts_project_query_context(
    const tool_proposals::OwnerCallContext& context) {
  return effect_context(context).has_value();
}

foundation::Result<tool_proposals::ResolvedToolProposal>
StoreDocumentQueriesPort::resolve_project_document_query(
    const tool_proposals::OwnerCallContext& context, std::string_view project_id,
    const execution::documents::ProjectDocumentQueryRequest& request) {
  auto bound = effect_context(context);
  if (!bound) return foundation::fail("project_document_query_resolution_failed", bound.error());
  auto resolved = project_tool::resolve_project_document_query(store_, *bound, project_id, request);
  if (!resolved) {
    return foundation::fail("project_document_query_resolution_failed", resolved.error());
  }
  return tool_proposals::ResolvedToolProposal{std::move(resolved->arguments),
                                              std::move(resolved->effect)};
}

}  // namespace vask::turns::pipeline
