// The agent commands through the command driver on an isolated data root: the built-in assistant,
// creation with its defaults and derived id, replays and conflicts, chats started for an agent,
// archiving and deletion, and refusals that leave the store as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/commands/invoke_session.hpp"
#include "foundation/child_process.hpp"
#include "launch/program_sandbox.hpp"

namespace vask::agent_commands_test {
namespace {

using data::commands::test::dumped_counts;
using data::commands::test::InvokeSession;
using foundation::Json;
using test_support::ProgramSandbox;

Json request(Json value) { return Json{{"request", std::move(value)}}; }

Json create_request(const std::string& operation_id, const std::string& name) {
  return {{"operationId", operation_id},
          {"name", name},
          {"instructions", "Find things."},
          {"modelSelection", {{"mode", "automatic"}}}};
}

TEST(AgentCommandsSession, AgentsAreCreatedReplayedStartedArchivedAndDeleted) {
  ProgramSandbox sandbox;
  InvokeSession session(sandbox);
  const Json listed = session.ok("list_agents");
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0].at("name"), "Nimbo");

  const Json created = session.ok("create_agent", request(create_request("op-create", "Scout")));
  // sha256sum of "zelk2:agent:op-create", first 32 hex digits.
  EXPECT_EQ(created.at("value").at("agentId"), "agent_cfe88ba1fd31c6686e1f31d5e3f5ea96");
  EXPECT_EQ(created.at("value").at("favorited"), false);
  EXPECT_TRUE(created.at("value").at("avatarTone").is_null());
  EXPECT_EQ(created.at("value").at("personality").at("templateId"), "custom");
  const std::string agent_id = created.at("value").at("agentId");
  const Json replayed = session.ok("create_agent", request(create_request("op-create", "Scout")));
  EXPECT_EQ(replayed.at("receipt").at("replayed"), true);
  EXPECT_EQ(replayed.at("value"), created.at("value"));
  EXPECT_EQ(session.error("create_agent", request(create_request("op-create", "Other"))).at("code"),
            "data_operation_conflict");

  const Json start = request({{"operationId", "op-start"}, {"agentId", agent_id}});
  const Json first = session.ok("start_agent_chat", start);
  const Json second = session.ok("start_agent_chat", start);
  const std::string chat = first.at("value").at("session").at("id");
  EXPECT_EQ(second.at("value").at("session").at("id"), chat);
  EXPECT_EQ(second.at("receipt").at("replayed"), true);

  session.ok("archive_agent",
             request({{"operationId", "op-archive"}, {"agentId", agent_id}, {"archived", true}}));
  EXPECT_EQ(session.ok("get_chat_agent_binding", {{"sessionId", chat}}).at("agentId"),
            "agent_general_assistant");
  EXPECT_EQ(session
                .error("archive_agent", request({{"operationId", "op-archive-nimbo"},
                                                 {"agentId", "agent_general_assistant"},
                                                 {"archived", true}}))
                .at("code"),
            "agent_builtin");
  EXPECT_EQ(session
                .error("delete_agent", request({{"operationId", "op-delete-nimbo"},
                                                {"agentId", "agent_general_assistant"}}))
                .at("code"),
            "agent_builtin");

  const Json deletion = request({{"operationId", "op-delete"}, {"agentId", agent_id}});
  const Json removed = session.ok("delete_agent", deletion);
  const Json removed_again = session.ok("delete_agent", deletion);
  EXPECT_EQ(removed_again.at("value"), removed.at("value"));
  EXPECT_EQ(removed_again.at("receipt").at("replayed"), true);
}

TEST(AgentCommandsSession, RefusedRequestsAnswerExactlyAndChangeNothing) {
  ProgramSandbox sandbox;
  std::string agent_id;
  Json agents_before;
  {
    InvokeSession session(sandbox);
    agent_id = session.ok("create_agent", request(create_request("op-seed", "Seed")))
                   .at("value")
                   .at("agentId");
    agents_before = session.ok("list_agents");
  }
  const Json before = dumped_counts(sandbox);
  const Json update = {{"operationId", "op-update"},
                       {"agentId", agent_id},
                       {"name", "Seed"},
                       {"description", ""},
                       {"instructions", "Find things."},
                       {"modelSelection", {{"mode", "automatic"}}},
                       {"favorited", false}};
  const auto with = [&](const std::string& key, Json value) {
    Json changed = update;
    changed[key] = std::move(value);
    return request(std::move(changed));
  };
  Json without_favorite = update;
  without_favorite.erase("favorited");
  std::vector<std::string> many_mods;
  for (int i = 0; i < 65; ++i) many_mods.push_back("mod-" + std::to_string(100 + i));
  Json unbound = update;
  unbound["useAllEnabledMods"] = false;
  unbound["boundModIds"] = many_mods;
  Json uninstalled = update;
  uninstalled["useAllEnabledMods"] = false;
  uninstalled["boundModIds"] = {"mod-missing"};
  struct Case {
    Json args;
    Json expected;  // a text for the framework's refusals, else the error object's code
  };
  const std::vector<Case> cases = {
      {request(without_favorite),
       "invalid args `request` for command `update_agent`: missing "
       "field `favorited`"},
      {with("avatarTone", 256), ""},
      {with("description", nullptr), ""},
      {with("personality", {{"traits", Json(std::vector<std::string>(9, "curious"))}}),
       "data_field_invalid"},
      {request(unbound), "data_invalid_field"},
      {with("modelSelection",
            {{"mode", "cloud"}, {"providerId", "openai"}, {"modelId", "gpt-5.5"}}),
       "data_invalid_field"},
      {request(uninstalled), "data_not_found"},
      {with("modelPolicy", {{"contextLimitTokens", 4095}}), "data_invalid_field"},
      {with("modelPolicy", {{"contextLimitTokens", 100000000}}), "data_invalid_field"},
  };
  {
    InvokeSession session(sandbox);
    for (const Case& test : cases) {
      const Json error = session.error("update_agent", test.args);
      if (test.expected.is_string() && test.expected.get<std::string>().empty()) {
        EXPECT_TRUE(error.is_string()) << error;  // the framework's plain-text refusal
      } else if (error.is_object()) {
        EXPECT_EQ(error.at("code"), test.expected) << test.args;
      } else {
        EXPECT_EQ(error, test.expected);
      }
    }
    EXPECT_EQ(session.ok("list_agents"), agents_before);
  }
  EXPECT_EQ(dumped_counts(sandbox), before);
}

}  // namespace
}  // namespace vask::agent_commands_test
