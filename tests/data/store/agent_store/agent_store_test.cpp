// The agent store: reads, the normalisers' refusals, the journaled changes and chat bindings,
// and the ambient mod budget judged inside a binding's transaction.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/store/agent_store/agent_changes.hpp"
#include "data/store/agent_store/agent_rows.hpp"
#include "data/store/agent_store/chat_agent_binding.hpp"
#include "data/store/conversation_fixture.hpp"
#include "data/store/sql/general_assistant.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "support/temp_dir.hpp"
#include "system_hardware/memory_sources.hpp"

namespace vask::data::store::testing {
namespace {

// Bytes of ambient guidance per installed mod, and the mods each project binds.
std::map<std::string, std::size_t> ambient_bytes;
std::map<std::string, std::vector<std::string>> project_mods;

std::expected<void, NativeDataError> fake_budget(const DataStore&,
                                                 std::span<const std::string> bound,
                                                 std::optional<std::string_view> project) {
  std::vector<std::string> all(bound.begin(), bound.end());
  if (project) {
    const auto& extra = project_mods[std::string(*project)];
    all.insert(all.end(), extra.begin(), extra.end());
  }
  std::size_t total = 0;
  for (const auto& mod_id : std::set<std::string>(all.begin(), all.end())) {
    if (!ambient_bytes.contains(mod_id)) continue;
    total += (total ? 1 : 0) + ambient_bytes[mod_id];
  }
  if (total > 600) {
    return std::unexpected(NativeDataError::make("mod_ambient_budget_exceeded", "over"));
  }
  return {};
}

class AgentStoreTest : public ConversationStoreTest {
 public:
  static void SetUpTestSuite() {
    open_store({});
    const std::string digest(64, 'a');
    for (const char* mod_id : {"mod-a", "mod-b", "mod-c"}) {
      exec(std::string("INSERT INTO installed_mods(mod_id,name,version,enabled,integrity_state,"
                       "package_digest,installed_at_ms,updated_at_ms) VALUES('") +
           mod_id + "','M','1.0.0',1,'verified','" + digest + "',1,1)");
    }
  }

 protected:
  void SetUp() override {
    // A 16 GiB machine: local ceilings of 32768 context and 4096 answer tokens.
    std::ofstream(folder.path() / "meminfo") << "MemTotal:       16314532 kB\n";
    sources.emplace(
        system_hardware::MemorySources{folder.path() / "none", folder.path() / "meminfo"});
  }
  void TearDown() override { sources.reset(); }

  static CreateAgentRequest create_request(std::string operation_id, std::string name = "Scout") {
    CreateAgentRequest request;
    request.operation_id = std::move(operation_id);
    request.name = std::move(name);
    request.instructions = "Find things.";
    return request;
  }

  static AgentRecord create(std::string name = "Scout") {
    auto created =
        create_agent_with_imported_memories(store(), create_request(op(), name), {}, fake_budget);
    EXPECT_TRUE(created) << created.error().text();
    return created ? created->value : AgentRecord{};
  }

  static UpdateAgentRequest update_request(const AgentRecord& agent) {
    UpdateAgentRequest request;
    request.operation_id = op("update");
    request.agent_id = agent.agent_id;
    request.name = agent.name;
    request.description = agent.description;
    request.instructions = agent.instructions;
    request.model_selection.mode = agent.routing_mode;
    request.model_selection.provider_id = agent.provider_id;
    request.model_selection.model_id = agent.model_id;
    return request;
  }

  test_support::TempDir folder;
  std::optional<system_hardware::ScopedMemorySources> sources;
};

TEST_F(AgentStoreTest, AFreshStoreListsTheGeneralAssistantWithItsProfile) {
  auto agents = list_agents(store(), false);
  ASSERT_TRUE(agents) << agents.error().text();
  const auto assistant = std::ranges::find(*agents, kGeneralAssistantId, &AgentRecord::agent_id);
  ASSERT_NE(assistant, agents->end());
  EXPECT_EQ(assistant->name, "Nimbo");
  EXPECT_TRUE(assistant->favorited);
  EXPECT_EQ(assistant->personality.traits,
            (std::vector{AgentTrait::friendly, AgentTrait::supportive}));
  EXPECT_TRUE(assistant->use_all_enabled_mods);
}

TEST_F(AgentStoreTest, CreateTakesDefaultsAndTheIdDerivedFromItsOperationId) {
  auto created = create_agent_with_imported_memories(store(), create_request("agents-create-1"), {},
                                                     fake_budget);
  ASSERT_TRUE(created) << created.error().text();
  // sha256sum of "zelk2:agent:agents-create-1", first 32 hex digits.
  EXPECT_EQ(created->value.agent_id, "agent_84ff375b2e76057672f8476261132074");
  EXPECT_FALSE(created->value.favorited);
  EXPECT_FALSE(created->value.avatar_tone);
  EXPECT_EQ(created->value.routing_mode, ChatSessionRoutingMode::automatic);
  EXPECT_EQ(created->value.personality, AgentPersonality{});
  EXPECT_EQ(created->value.model_policy, AgentModelPolicy{});
  EXPECT_EQ(foundation::write_json_value(created->value).size(), 17u);

  auto again = create_agent_with_imported_memories(store(), create_request("agents-create-1"), {},
                                                   fake_budget);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE(again->receipt.replayed);
  EXPECT_EQ(again->value, created->value);
  auto other = create_agent_with_imported_memories(
      store(), create_request("agents-create-1", "Another"), {}, fake_budget);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().code, "data_operation_conflict");
}

TEST_F(AgentStoreTest, RefusedRequestsNameTheirFieldAndWriteNothing) {
  const AgentRecord agent = create();
  struct Case {
    const char* name;
    std::function<void(UpdateAgentRequest&)> change;
    const char* code;
    const char* field;
  };
  const std::vector<Case> cases = {
      {"tone 6", [](auto& r) { r.avatar_tone = 6; }, "agent_avatar_tone_invalid", ""},
      {"nine traits",
       [](auto& r) { r.personality.traits = std::vector<AgentTrait>(9, AgentTrait::curious); },
       "data_field_invalid", "traits"},
      {"65 mods",
       [](auto& r) {
         r.use_all_enabled_mods = false;
         for (int i = 0; i < 65; ++i) r.bound_mod_ids.push_back("mod-" + std::to_string(100 + i));
       },
       "data_invalid_field", "boundModIds"},
      {"bad mod id",
       [](auto& r) {
         r.use_all_enabled_mods = false;
         r.bound_mod_ids = {"Mod-A"};
       },
       "mod_invalid_identifier", "modId"},
      {"uninstalled mod",
       [](auto& r) {
         r.use_all_enabled_mods = false;
         r.bound_mod_ids = {"mod-zzz"};
       },
       "data_not_found", ""},
      {"cloud agent with all mods",
       [](auto& r) {
         r.model_selection = {ChatSessionRoutingMode::cloud, "openai", "gpt-5.5"};
       },
       "data_invalid_field", "modPolicy"},
      {"custom provider",
       [](auto& r) {
         r.model_selection = {ChatSessionRoutingMode::cloud, "custom_lab", "lab-1"};
         r.use_all_enabled_mods = false;
       },
       "data_invalid_field", "providerId"},
      {"context 4095", [](auto& r) { r.model_policy.context_limit_tokens = 4095; },
       "data_invalid_field", "contextLimitTokens"},
      {"context over the machine", [](auto& r) { r.model_policy.context_limit_tokens = 32769; },
       "data_invalid_field", "contextLimitTokens"},
      {"output not below context",
       [](auto& r) {
         r.model_policy = {4096, 4096};
       },
       "data_invalid_field", "modelPolicy"},
      {"identity over 8000", [](auto& r) { r.personality.identity = std::string(8001, 'x'); },
       "data_invalid_field", "identity"},
      {"empty name", [](auto& r) { r.name = "  "; }, "data_invalid_field", "name"},
  };
  const std::string journal_before = count("data_mutations");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    UpdateAgentRequest request = update_request(agent);
    test.change(request);
    auto refused = update_agent(store(), request, fake_budget);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, test.code) << refused.error().text();
    EXPECT_EQ(refused.error().field_name.value_or(""), test.field);
  }
  EXPECT_EQ(count("data_mutations"), journal_before);
  auto stored =
      with_connection(store(), [&](Connection& c) { return select_agent(c, agent.agent_id); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, agent);
}

TEST_F(AgentStoreTest, NormalisedRequestsStoreTrimmedTextsAndOrderedMods) {
  const AgentRecord agent = create();
  UpdateAgentRequest request = update_request(agent);
  request.name = "  Scout II ";
  request.personality.identity = " " + std::string(8000, 'i') + " ";
  request.personality.traits = {AgentTrait::curious, AgentTrait::concise, AgentTrait::curious};
  request.use_all_enabled_mods = false;
  request.bound_mod_ids = {"mod-b", "mod-a", "mod-b"};
  request.model_policy = {8192, 512};
  request.favorited = true;
  auto updated = update_agent(store(), request, fake_budget);
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_EQ(updated->value.name, "Scout II");
  EXPECT_EQ(updated->value.personality.identity.size(), 8000u);
  EXPECT_EQ(updated->value.personality.traits,
            (std::vector{AgentTrait::curious, AgentTrait::concise}));
  EXPECT_EQ(updated->value.bound_mod_ids, (std::vector<std::string>{"mod-a", "mod-b"}));
  EXPECT_EQ(updated->value.model_policy, (AgentModelPolicy{8192, 512}));

  // The same request with its mods reordered and its name padded differently is a replay.
  request.bound_mod_ids = {"mod-a", "mod-b"};
  request.name = "Scout II";
  auto replayed = update_agent(store(), request, fake_budget);
  ASSERT_TRUE(replayed) << replayed.error().text();
  EXPECT_TRUE(replayed->receipt.replayed);
}

TEST_F(AgentStoreTest, ArchivingMovesChatsToTheAssistantAndTheAssistantIsBuiltIn) {
  const AgentRecord agent = create();
  auto launched = start_agent_chat(store(), {op("start"), agent.agent_id});
  ASSERT_TRUE(launched) << launched.error().text();
  const std::string session_id = launched->value.session.id;
  auto active = active_agent_for_session(store(), session_id);
  ASSERT_TRUE(active && *active);
  EXPECT_EQ((*active)->agent_id, agent.agent_id);

  auto archived = archive_agent(store(), {op("archive"), agent.agent_id, true});
  ASSERT_TRUE(archived) << archived.error().text();
  EXPECT_TRUE(archived->value.archived_at_ms);
  auto binding = get_chat_agent_binding(store(), session_id);
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->agent_id, std::optional<std::string>(kGeneralAssistantId));

  for (const bool archive : {true, false}) {
    auto refused = archive_agent(store(), {op("archive"), " agent_general_assistant ", archive});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "agent_builtin");
  }
  auto refused = delete_agent(store(), {op("delete"), std::string(kGeneralAssistantId)});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().diagnostic, "the built-in general assistant cannot be deleted");
}

TEST_F(AgentStoreTest, StartingAChatTwiceUnderOneOperationMakesOneChat) {
  const AgentRecord agent = create();
  const std::string operation = op("start");
  const std::string before = count("chat_sessions");
  auto first = start_agent_chat(store(), {operation, agent.agent_id});
  auto second = start_agent_chat(store(), {operation, agent.agent_id});
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(second->receipt.replayed);
  EXPECT_EQ(second->value, first->value);
  EXPECT_EQ(std::stoi(count("chat_sessions")), std::stoi(before) + 1);
  auto conflict =
      set_chat_agent(store(), {operation, first->value.session.id, std::nullopt}, fake_budget);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "data_operation_conflict");
}

TEST_F(AgentStoreTest, ARepeatedDeleteReplaysTheFirstRemoval) {
  const AgentRecord agent = create();
  const std::string operation = op("delete");
  auto first = delete_agent(store(), {operation, agent.agent_id});
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_TRUE(first->value.removed);
  auto again = delete_agent(store(), {operation, agent.agent_id});
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE(again->receipt.replayed);
  EXPECT_EQ(again->value, first->value);
  auto missing = delete_agent(store(), {op("delete"), agent.agent_id});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "data_not_found");
}

TEST_F(AgentStoreTest, SetChatAgentDefaultsToTheAssistantAndRefusesArchivedAgents) {
  const ChatSessionRecord chat = new_chat();
  const AgentRecord agent = create();
  const std::string operation = op("bind");
  auto bound = set_chat_agent(store(), {operation, chat.id, std::nullopt}, fake_budget);
  ASSERT_TRUE(bound) << bound.error().text();
  EXPECT_EQ(bound->value.agent_id, std::optional<std::string>(kGeneralAssistantId));
  auto written_out =
      set_chat_agent(store(), {operation, chat.id, std::string(kGeneralAssistantId)}, fake_budget);
  ASSERT_TRUE(written_out);
  EXPECT_TRUE(written_out->receipt.replayed);

  ASSERT_TRUE(archive_agent(store(), {op("archive"), agent.agent_id, true}));
  auto refused = set_chat_agent(store(), {op("bind"), chat.id, agent.agent_id}, fake_budget);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "agent_archived");
  auto missing = set_chat_agent(store(), {op("bind"), "chat_nothing", agent.agent_id}, fake_budget);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().entity_kind.value_or(""), "chat_session");
}

TEST_F(AgentStoreTest, ModAccessFollowsTheActiveAgent) {
  auto none = agent_allows_mod_for_session(store(), "chat_nothing", "any-mod");
  ASSERT_TRUE(none);
  EXPECT_TRUE(*none);
  auto invalid = active_agent_for_session(store(), "abc");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().field_name.value_or(""), "sessionId");

  AgentRecord agent = create();
  UpdateAgentRequest request = update_request(agent);
  request.use_all_enabled_mods = false;
  request.bound_mod_ids = {"mod-a"};
  ASSERT_TRUE(update_agent(store(), request, fake_budget));
  auto launched = start_agent_chat(store(), {op("start"), agent.agent_id});
  ASSERT_TRUE(launched);
  auto allows_a = agent_allows_mod_for_session(store(), launched->value.session.id, "mod-a");
  auto allows_b = agent_allows_mod_for_session(store(), launched->value.session.id, "mod-b");
  ASSERT_TRUE(allows_a && allows_b);
  EXPECT_TRUE(*allows_a);
  EXPECT_FALSE(*allows_b);
}

TEST_F(AgentStoreTest, AmbientModGuidanceOverBudgetRefusesTheBindingAndKeepsTheAgent) {
  ambient_bytes = {{"mod-a", 300}, {"mod-b", 301}, {"mod-c", 299}};
  AgentRecord agent = create();
  UpdateAgentRequest request = update_request(agent);
  request.use_all_enabled_mods = false;
  request.bound_mod_ids = {"mod-a", "mod-b"};
  auto refused = update_agent(store(), request, fake_budget);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "mod_ambient_budget_exceeded");
  EXPECT_EQ(refused.error().field_name.value_or(""), "boundModIds");
  auto unchanged =
      with_connection(store(), [&](Connection& c) { return select_agent(c, agent.agent_id); });
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, agent);

  request.operation_id = op("update");
  request.bound_mod_ids = {"mod-a", "mod-c"};
  auto passed = update_agent(store(), request, fake_budget);
  ASSERT_TRUE(passed) << passed.error().text();

  // A chat whose project binds the 301-byte mod cannot take an agent binding the 300-byte one.
  request.operation_id = op("update");
  request.bound_mod_ids = {"mod-a"};
  ASSERT_TRUE(update_agent(store(), request, fake_budget));
  exec(
      "INSERT INTO projects(project_id,name,description,data_policy,created_at_ms,"
      "updated_at_ms) VALUES('project_ambient','P','','local_only',1,1)");
  const ChatSessionRecord chat = new_chat();
  exec("UPDATE chat_sessions SET project_id='project_ambient' WHERE session_id='" + chat.id + "'");
  project_mods["project_ambient"] = {"mod-b"};
  auto bound = set_chat_agent(store(), {op("bind"), chat.id, agent.agent_id}, fake_budget);
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().code, "mod_ambient_budget_exceeded");
  auto binding = get_chat_agent_binding(store(), chat.id);
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->agent_id, std::optional<std::string>(kGeneralAssistantId));
}

TEST_F(AgentStoreTest, ImportedMemoriesBecomeActiveGlobalMemoriesOnce) {
  auto created = create_agent_with_imported_memories(store(), create_request(op("import")),
                                                     {" likes tea ", "likes tea", "lives in Oslo"},
                                                     fake_budget);
  ASSERT_TRUE(created) << created.error().text();
  EXPECT_EQ(count("internal_memory_records WHERE source_session_id='agent_import:" +
                  created->value.agent_id + "'"),
            "2");
  auto blank =
      create_agent_with_imported_memories(store(), create_request(""), {"  "}, fake_budget);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().code, "memory_content_invalid");
}

TEST(AgentRecordTest, ReadersFollowTheirKeyRules) {
  auto personality = foundation::read_json_value<AgentPersonality>(foundation::Json::object());
  ASSERT_TRUE(personality);
  EXPECT_EQ(*personality, AgentPersonality{});
  EXPECT_FALSE(foundation::read_json_value<AgentPersonality>(foundation::Json{{"tone", "x"}}));
  EXPECT_FALSE(foundation::read_json_value<AgentModelPolicy>(foundation::Json{{"other", 1}}));
  EXPECT_FALSE(
      foundation::read_json_value<AgentPersonality>(foundation::Json{{"traits", {"Curious"}}}));
  const auto binding = foundation::write_json_value(ChatAgentBinding{3, "chat_x", {}, 5});
  EXPECT_TRUE(binding.at("agentId").is_null());
}

}  // namespace
}  // namespace vask::data::store::testing
