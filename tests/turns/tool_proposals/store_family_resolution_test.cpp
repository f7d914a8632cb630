#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "turns/tool_proposals/capability_family_resolution.hpp"
#include "turns/tool_proposals/store_family_resolution.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

ResolvedToolProposal stored_resolution(std::string_view capability_id) {
  ResolvedToolProposal resolved;
  resolved.arguments.capability_id = std::string(capability_id);
  return resolved;
}

// A store with two chats, one of them in a project; records what each owner is given.
class RecordingStoreOwners final : public ChatSessionsPort,
                                   public DocumentQueriesPort,
                                   public ProjectToolsPort,
                                   public InternalMemoryPort {
 public:
  foundation::Result<std::optional<std::string>> session_project_id(
      std::string_view session_id) override {
    calls.push_back("session " + std::string(session_id));
    const auto found = projects.find(std::string(session_id));
    if (found == projects.end()) return foundation::fail("data_not_found", "no chat");
    return found->second;
  }
  foundation::Result<ResolvedToolProposal> resolve_document_query(
      std::string_view session_id, const OwnerCallContext&,
      const execution::documents::DocumentQueryRequest& request) override {
    calls.push_back("document " + std::string(session_id) + " " + request.document_id);
    if (refuse) return foundation::fail("refused", "refused");
    return stored_resolution("document.local.query_section");
  }
  bool accepts_project_query_context(const OwnerCallContext&) override { return !refuse_context; }
  foundation::Result<ResolvedToolProposal> resolve_project_document_query(
      const OwnerCallContext&, std::string_view project_id,
      const execution::documents::ProjectDocumentQueryRequest& request) override {
    calls.push_back("project query " + std::string(project_id) + " " + request.question);
    return stored_resolution("document.project.query");
  }
  bool accepts_comparison_context(const OwnerCallContext&) override { return !refuse_context; }
  foundation::Result<ResolvedToolProposal> resolve_document_comparison_capability(
      const OwnerCallContext&, std::string_view capability_id, std::string_view project_id,
      Json) override {
    calls.push_back("compare " + std::string(project_id));
    return stored_resolution(capability_id);
  }
  bool accepts_scratchpad_context(const OwnerCallContext&) override { return !refuse_context; }
  foundation::Result<ResolvedToolProposal> resolve_project_scratchpad_capability(
      const OwnerCallContext&, std::string_view capability_id, std::string_view project_id,
      Json arguments) override {
    calls.push_back("scratchpad " + std::string(project_id) + " " + arguments.dump());
    if (refuse) return foundation::fail("refused", "refused");
    return stored_resolution(capability_id);
  }
  bool accepts_effect_context(const MemoryEffectContextInputs& inputs) override {
    calls.push_back("memory context " + inputs.session_id + " " + inputs.source_goal_id + " " +
                    inputs.project_id.value_or("no-project"));
    return !refuse_context;
  }
  foundation::Result<ResolvedToolProposal> resolve_internal_memory_capability(
      const MemoryEffectContextInputs&, std::string_view capability_id, Json) override {
    calls.push_back("memory");
    return stored_resolution(capability_id);
  }

  std::map<std::string, std::optional<std::string>> projects = {
      {"chat_p", "project_1"}, {"chat_loose", std::nullopt}};
  bool refuse = false;
  bool refuse_context = false;
  std::vector<std::string> calls;
};

CapabilityFamilyPorts store_ports(const std::shared_ptr<RecordingStoreOwners>& owners) {
  CapabilityFamilyPorts ports;
  using enum CapabilityFamily;
  ports.connect(local_document_query, local_document_query_family(owners));
  ports.connect(project_document_query, project_document_query_family(owners, owners));
  ports.connect(project_document_comparison, project_document_comparison_family(owners, owners));
  ports.connect(project_scratchpad, project_scratchpad_family(owners, owners));
  ports.connect(internal_memory, internal_memory_family(owners, owners));
  return ports;
}

ToolProposalResult<ResolvedToolProposal> resolve_in_session(
    const CapabilityFamilyPorts& ports, std::string id, std::string_view arguments,
    std::optional<std::string> session_id) {
  ToolProposalResolutionContext context;
  context.turn_id = "t-1";
  context.proposed_action_id = "action-0";
  context.idempotency_key = "t-1/action-0";
  context.goal_id = "goal-1";
  context.session_id = std::move(session_id);
  return resolve_tool_proposal_for_turn_inner(
      {std::move(id), foundation::read_json(arguments).value()}, context, ports);
}

std::string stored_code(const ToolProposalResult<ResolvedToolProposal>& result) {
  return result ? "ok" : std::string(result.error().diagnostic_code());
}

struct StoreCase {
  std::string capability_id;
  std::string arguments;
  std::optional<std::string> session;
  std::string code;
  std::vector<std::string> calls;
  bool refuse = false;
  bool refuse_context = false;
};

TEST(StoreFamilyResolutionTest, TheSessionDecidesTheProject) {
  const std::string doc = R"({"documentId":"doc_1","sectionQuery":"terms"})";
  const std::string question = R"({"question":"what is due"})";
  const std::vector<StoreCase> cases = {
      {"document.local.query_section", doc, "chat_loose", "ok", {"document chat_loose doc_1"}},
      {"document.local.query_section", doc, std::nullopt, "invalid_arguments", {}},
      {"document.local.query_section", doc, "", "invalid_arguments", {}},
      {"document.local.query_section", R"({"documentId":"doc_1","sectionQuery":"t","page":2})",
       "chat_p", "invalid_arguments", {}},
      {"document.local.query_section", doc, "chat_p", "resolution_failed",
       {"document chat_p doc_1"}, true},
      {"document.project.query", question, "chat_p", "ok",
       {"session chat_p", "project query project_1 what is due"}},
      {"document.project.query", question, "chat_loose", "resolution_failed",
       {"session chat_loose"}},
      {"document.project.query", question, "chat_gone", "resolution_failed", {"session chat_gone"}},
      {"document.project.query", R"({"question":"q","projectId":"project_2"})", "chat_p",
       "invalid_arguments", {"session chat_p"}},
      {"document.project.query", question, "chat_p", "resolution_failed", {"session chat_p"},
       false, true},
      {"document.project.compare_contract_clauses", "{}", "chat_p", "ok",
       {"session chat_p", "compare project_1"}},
      {"document.project.generate_vendor_comparison_matrix", "{}", "chat_p", "resolution_failed",
       {"session chat_p"}, false, true},
      {"project.scratchpad.append", R"({"text":"x"})", "chat_p", "ok",
       {"session chat_p", R"(scratchpad project_1 {"text":"x"})"}},
      {"project.scratchpad.append", R"({"text":"x"})", "chat_loose", "resolution_failed",
       {"session chat_loose"}},
      {"project.scratchpad.read", "{}", "chat_p", "resolution_failed",
       {"session chat_p", "scratchpad project_1 {}"}, true},
      {"memory.internal.remember", R"({"fact":"x"})", "chat_loose", "ok",
       {"session chat_loose", "memory context chat_loose goal-1 no-project", "memory"}},
      {"memory.internal.read", "{}", "chat_p", "ok",
       {"session chat_p", "memory context chat_p goal-1 project_1", "memory"}},
      {"memory.internal.read", "{}", std::nullopt, "invalid_arguments", {}},
      {"memory.internal.forget", "{}", "chat_gone", "resolution_failed", {"session chat_gone"}},
      {"memory.internal.forget", "{}", "chat_p", "resolution_failed",
       {"session chat_p", "memory context chat_p goal-1 project_1"}, false, true},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.capability_id + " " + c.arguments + " " + c.session.value_or("(none)"));
    auto owners = std::make_shared<RecordingStoreOwners>();
    owners->refuse = c.refuse;
    owners->refuse_context = c.refuse_context;
    EXPECT_EQ(stored_code(resolve_in_session(store_ports(owners), c.capability_id, c.arguments,
                                             c.session)),
              c.code);
    EXPECT_EQ(owners->calls, c.calls);
  }
}

TEST(StoreFamilyResolutionTest, WithoutTheStoreNothingIsRead) {
  const CapabilityFamilyPorts closed_store;
  for (const char* id : {"document.local.query_section", "document.project.query",
                         "project.scratchpad.read", "memory.internal.read"}) {
    const auto result = resolve_in_session(closed_store, id, "[]", std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().diagnostic_code(), "resolver_unavailable");
    EXPECT_EQ(result.error().sentence(),
              "accepted capability " + std::string(id) + " has no native resolver");
  }
}

}  // namespace
}  // namespace vask::turns::tool_proposals
