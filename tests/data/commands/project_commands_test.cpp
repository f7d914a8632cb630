// The project and artifact commands driven through vask-invoke, as the main window calls them.
#include "data/commands/project_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/commands/invoke_session.hpp"
#include "launch/program_sandbox.hpp"

namespace vask::data::commands::project_commands_test {
namespace {

using foundation::Json;
using test::InvokeSession;
using test_support::ProgramSandbox;

Json request(Json fields) { return Json{{"request", std::move(fields)}}; }

TEST(ProjectCommandsTest, CreateWithDefaultsReplayEditAndRequestShapes) {
  ProgramSandbox sandbox;
  InvokeSession session(sandbox);

  const Json created =
      session.ok("create_project", request({{"operationId", "op-create"}, {"name", "Plans"}}));
  const Json project = created["value"];
  EXPECT_EQ(project["description"], "");
  EXPECT_EQ(project["dataPolicy"], "local_only");
  EXPECT_EQ(project["archivedAtMs"], nullptr);
  for (const char* count : {"conversationCount", "workflowCount", "documentCount", "artifactCount"}) {
    EXPECT_EQ(project[count], 0) << count;
  }
  const Json replayed =
      session.ok("create_project", request({{"operationId", "op-create"}, {"name", "Plans"}}));
  EXPECT_EQ(replayed["value"], project);
  EXPECT_EQ(replayed["receipt"]["replayed"], true);
  const std::string id = project["projectId"];

  // Shapes the request records refuse are the frame's plain texts, before the store.
  const Json no_description =
      session.call("update_project", request({{"operationId", "op-update"},
                                              {"projectId", id},
                                              {"name", "New"},
                                              {"dataPolicy", "local_only"}}));
  ASSERT_TRUE(no_description.contains("error"));
  EXPECT_TRUE(no_description["error"].is_string()) << no_description;
  for (const Json& bad : {request({{"operationId", "op-a"}, {"projectId", id}, {"archived", 0}}),
                          request({{"operationId", "op-a"}, {"projectId", id}, {"x", true},
                                   {"archived", true}})}) {
    const Json refused = session.call("archive_project", bad);
    ASSERT_TRUE(refused.contains("error")) << bad;
    EXPECT_TRUE(refused["error"].is_string()) << refused;
  }
  EXPECT_TRUE(session.call("list_projects", {{"includeArchived", "true"}})["error"].is_string());
  EXPECT_TRUE(session.call("list_artifacts", {{"projectId", 7}})["error"].is_string());
  EXPECT_TRUE(session.call("clear_stale_artifacts",
                           request({{"operationId", "op-c"}, {"extra", 1}}))["error"]
                  .is_string());

  // A store error is the NativeDataError object.
  EXPECT_EQ(session.error("get_project_scratchpad", {{"projectId", "project_missing"}})["code"],
            "data_not_found");

  const Json instructions = session.ok(
      "set_project_instructions",
      request({{"operationId", "op-instr"}, {"projectId", id}, {"instructions", " Be brief. "}}));
  EXPECT_EQ(instructions["value"]["instructions"], "Be brief.");
  // An archived chat of the project still counts.
  const Json chat = session.ok("create_chat_session",
                               request({{"operationId", "op-chat"}, {"projectId", id}}));
  session.ok("archive_chat_session", request({{"operationId", "op-archive-chat"},
                                              {"sessionId", chat["value"]["id"]},
                                              {"archived", true}}));
  EXPECT_EQ(session.ok("list_projects")[0]["conversationCount"], 1);
}

TEST(ProjectCommandsTest, ScratchpadAndUndoableDeletion) {
  ProgramSandbox sandbox;
  InvokeSession session(sandbox);
  const std::string id =
      session.ok("create_project", request({{"operationId", "op-create"}, {"name", "Plans"}}))
          ["value"]["projectId"];

  const Json updated = session.ok("update_project_scratchpad",
                                  request({{"operationId", "op-pad-1"},
                                           {"projectId", id},
                                           {"section", "Notes"},
                                           {"content", "first"}}));
  EXPECT_EQ(updated["value"]["markdown"], "## Notes\n\nfirst");
  EXPECT_EQ(updated["value"]["revision"], 1);
  const Json whole = session.ok("update_project_scratchpad",
                                request({{"operationId", "op-pad-2"},
                                         {"projectId", id},
                                         {"section", nullptr},
                                         {"content", "all new"}}));
  EXPECT_EQ(whole["value"]["markdown"], "all new");
  EXPECT_EQ(whole["value"]["revision"], 2);

  const Json staged = session.ok("stage_project_deletion",
                                 request({{"operationId", "op-stage"}, {"projectId", id}}));
  EXPECT_EQ(staged["value"]["purgeAfterMs"].get<std::int64_t>() -
                staged["value"]["deletedAtMs"].get<std::int64_t>(),
            10'000);
  EXPECT_EQ(session.ok("list_projects"), Json::array());
  EXPECT_EQ(session.ok("list_recoverable_project_deletions").size(), 1u);
  EXPECT_EQ(session.ok("undo_project_deletion",
                       request({{"operationId", "op-undo"}, {"projectId", id}}))["value"]
                ["projectId"],
            id);
  EXPECT_EQ(session.ok("get_project_scratchpad", {{"projectId", id}})["markdown"], "all new");
  EXPECT_EQ(session.ok("list_projects").size(), 1u);

  session.ok("stage_project_deletion", request({{"operationId", "op-stage-2"}, {"projectId", id}}));
  const Json committed = session.ok("commit_project_deletion",
                                    request({{"operationId", "op-commit"}, {"projectId", id}}));
  EXPECT_EQ(committed["value"], id);
  EXPECT_EQ(session.ok("commit_project_deletion",
                       request({{"operationId", "op-commit"}, {"projectId", id}}))["receipt"]
                ["replayed"],
            true);
  EXPECT_EQ(session.ok("list_project_documents", {{"projectId", id}}), Json::array());
  EXPECT_EQ(session.ok("list_artifacts"), Json::array());
  EXPECT_EQ(session.ok("clear_stale_artifacts", request({{"operationId", "op-clear"}}))["value"]
                ["removedCount"],
            0);
}

}  // namespace
}  // namespace vask::data::commands::project_commands_test
