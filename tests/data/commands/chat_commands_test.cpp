// The chat commands driven through vask-invoke, as the main window calls them.
#include "data/commands/chat_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/commands/invoke_session.hpp"
#include "foundation/child_process.hpp"
#include "launch/program_sandbox.hpp"

namespace vask::data::commands {
namespace {

using foundation::Json;
using test::dumped_counts;
using test::InvokeSession;
using test_support::ProgramSandbox;

Json request(Json fields) { return Json{{"request", std::move(fields)}}; }

TEST(ChatCommandsTest, CreateReplayListRenameConfigureAndAppend) {
  ProgramSandbox sandbox;
  InvokeSession session(sandbox);

  const Json created = session.ok("create_chat_session", request({{"operationId", "op-create"}}));
  const Json chat = created["value"];
  EXPECT_EQ(chat["title"], "");
  EXPECT_EQ(chat["titleSource"], "untitled");
  EXPECT_EQ(chat["routingMode"], "automatic");
  EXPECT_EQ(chat["providerId"], nullptr);
  EXPECT_EQ(created["receipt"]["operation"], "chat_session.create");
  EXPECT_EQ(created["receipt"]["replayed"], false);

  const Json replayed = session.ok("create_chat_session", request({{"operationId", "op-create"}}));
  EXPECT_EQ(replayed["value"], chat);
  EXPECT_EQ(replayed["receipt"]["replayed"], true);
  EXPECT_EQ(session.ok("list_chat_sessions"), Json::array({chat}));

  const std::string id = chat["id"];
  const Json renamed = session.ok(
      "rename_chat_session",
      request({{"operationId", "op-rename"}, {"sessionId", id}, {"title", "  Trip plans "}}));
  EXPECT_EQ(renamed["value"]["title"], "Trip plans");
  EXPECT_EQ(renamed["value"]["customName"], true);
  EXPECT_EQ(session.ok("list_chat_sessions", {{"includeArchived", nullptr}}),
            Json::array({renamed["value"]}));

  const Json on_device = session.ok(
      "create_chat_session_with_context",
      request({{"operationId", "op-local"}, {"modelSelection", {{"mode", "on_device"}}}}));
  EXPECT_EQ(on_device["value"]["modelId"], "gemma-4-e2b-it-qat-q4_0");
  EXPECT_EQ(on_device["value"]["providerId"], nullptr);
  EXPECT_EQ(on_device["value"]["routingMode"], "on_device");

  const auto update = [&](const std::string& operation_id, int limit) {
    return request({{"operationId", operation_id},
                    {"sessionId", id},
                    {"modelSelection", {{"mode", "automatic"}}},
                    {"contextLimitTokens", limit}});
  };
  EXPECT_EQ(session.error("update_chat_session_context", update("op-limit-low", 2047)),
            (Json{{"code", "data_invalid_field"},
                  {"entityKind", "chat_session"},
                  {"field", "contextLimitTokens"},
                  {"diagnostic", "context limit must be between 2048 and 2000000 tokens"}}));
  EXPECT_EQ(session.ok("update_chat_session_context", update("op-limit", 2048))["value"]
                      ["contextLimitTokens"],
            2048);

  const Json appended = session.ok(
      "append_chat_message", request({{"operationId", "op-message"},
                                      {"sessionId", id},
                                      {"role", "user"},
                                      {"content", "  Hello there \n"}}));
  const Json messages = session.ok("list_chat_messages", {{"sessionId", id}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], appended["value"]);
  EXPECT_EQ(messages[0]["content"], "Hello there");
  EXPECT_EQ(messages[0]["metadata"], Json::object());
  // sha256sum of the trimmed text.
  EXPECT_EQ(messages[0]["contentDigest"],
            "4e47826698bb4630fb4451010062fadbf85d61427cbdfaed7ad0f23f239bed89");
}

TEST(ChatCommandsTest, StagedDeletionIsListedApartAndUndoRestoresTheChatOnce) {
  ProgramSandbox sandbox;
  InvokeSession session(sandbox);
  const Json chat = session.ok("create_chat_session",
                               request({{"operationId", "op-make"}, {"title", "Notes"}}))["value"];
  const std::string id = chat["id"];
  const auto deletion = [&](const std::string& operation_id) {
    return request({{"operationId", operation_id}, {"sessionId", id}});
  };

  const Json staged = session.ok("stage_chat_session_deletion", deletion("op-stage"))["value"];
  EXPECT_EQ(staged["session"], chat);
  EXPECT_EQ(staged["purgeAfterMs"].get<std::int64_t>(),
            staged["deletedAtMs"].get<std::int64_t>() + 10'000);
  EXPECT_EQ(session.ok("list_chat_sessions", {{"includeArchived", true}}), Json::array());
  EXPECT_EQ(session.ok("list_recoverable_chat_deletions"), Json::array({staged}));

  EXPECT_EQ(session.error("commit_chat_session_deletion", deletion("op-commit")),
            (Json{{"code", "data_delete_window_active"},
                  {"diagnostic", "the chat can still be restored"}}));

  const Json restored = session.ok("undo_chat_session_deletion", deletion("op-undo"));
  EXPECT_EQ(restored["value"], chat);
  EXPECT_EQ(session.ok("list_chat_sessions"), Json::array({chat}));
  EXPECT_EQ(session.ok("list_recoverable_chat_deletions"), Json::array());
  EXPECT_EQ(session.error("undo_chat_session_deletion", deletion("op-undo-again")),
            (Json{{"code", "data_not_found"},
                  {"entityKind", "recoverable_chat_deletion"},
                  {"diagnostic", "recoverable_chat_deletion record was not found"}}));
}

TEST(ChatCommandsTest, RefusedCallsAnswerExactlyAndChangeNothing) {
  ProgramSandbox sandbox;
  std::string id;
  {
    InvokeSession session(sandbox);
    id = session.ok("create_chat_session",
                    request({{"operationId", "op-seed"}, {"title", "Seed"}}))["value"]["id"];
  }
  const Json counts_before = dumped_counts(sandbox);

  struct Case {
    std::string command;
    Json args;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"create_chat_session", Json::object(),
       "invalid args `request` for command `create_chat_session`: command create_chat_session "
       "missing required key request"},
      {"create_chat_session", request({{"operationId", "op-x"}, {"colour", "red"}}),
       "invalid args `request` for command `create_chat_session`: unknown field `colour`, "
       "expected one of `operationId`, `projectId`, `title`, `providerId`, `modelId`"},
      {"list_chat_sessions", {{"includeArchived", "yes"}},
       "invalid args `includeArchived` for command `list_chat_sessions`: invalid type: string "
       "\"yes\", expected a boolean"},
      {"append_chat_message",
       request({{"operationId", "op-m"}, {"sessionId", id}, {"role", "robot"}, {"content", "hi"}}),
       "invalid args `request` for command `append_chat_message`: unknown variant `robot`, "
       "expected one of `user`, `assistant`, `system`, `tool`"},
      {"append_chat_message",
       request({{"operationId", "op-m"},
                {"sessionId", id},
                {"role", "user"},
                {"content", "hi"},
                {"metadata", nullptr}}),
       "invalid args `request` for command `append_chat_message`: invalid type: null, "
       "expected a map"},
      {"create_chat_session", request({{"operationId", "op-blank"}, {"title", "   "}}),
       Json{{"code", "data_invalid_field"},
            {"entityKind", "chat_session"},
            {"field", "title"},
            {"diagnostic", "value must contain 1 to 160 characters"}}},
      {"create_chat_session", request({{"operationId", "op-half"}, {"providerId", "openai"}}),
       Json{{"code", "data_invalid_field"},
            {"entityKind", "chat_session"},
            {"field", "modelSelection"},
            {"diagnostic", "provider and model must form one complete supported selection"}}},
      {"list_chat_messages", {{"sessionId", "chat_unknown"}},
       Json{{"code", "data_not_found"},
            {"entityKind", "chat_session"},
            {"diagnostic", "chat_session record was not found"}}},
      {"create_chat_session", request({{"operationId", "op-seed"}, {"title", "Other"}}),
       Json{{"code", "data_operation_conflict"},
            {"diagnostic", "operation id was already committed with different input"}}},
  };
  {
    InvokeSession session(sandbox);
    for (const Case& c : cases) {
      EXPECT_EQ(session.error(c.command, c.args), c.expected)
          << c.command << " " << foundation::write_compact_json(c.args);
    }
  }
  EXPECT_EQ(dumped_counts(sandbox), counts_before);
}

}  // namespace
}  // namespace vask::data::commands
