// The search of a project's documents as the main window calls it: each document's best passage
// first, a long text without headings found, and a digest that an outside writer reproduces; and
// the same search reached from an untagged turn of the project's chat through capability
// selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cloud_transport/loopback_provider.hpp"
#include "data/commands/invoke_session.hpp"
#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_mutations.hpp"
#include "data/store/projects/staged_text_document.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/internal/store_opening.hpp"
#include "lib/turn_session_driver.hpp"
#include "platform/paths.hpp"
#include "support/loopback_server.hpp"

namespace vask::lib {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

std::string long_text() {
  std::string text;
  for (int i = 0; text.size() < 70'000; ++i) {
    text += "Section text " + std::to_string(i) + " covers the delivery schedule.\n\n";
  }
  return text + "The termination fee is EUR 9,500.";
}

// Creates a project with `policy` and imports the text documents `documents` (name, text) into
// it.
std::string seed_project(const test_support::ProgramSandbox& sandbox,
                         const std::vector<std::pair<std::string, std::string>>& documents,
                         data::ProjectDataPolicy policy = data::ProjectDataPolicy::local_only) {
  auto paths = platform::resolve_app_paths(platform::Environment(
      {{"VASK_ZELK2_ISOLATED_DATA_ROOT", sandbox.data_root().string()}}));
  EXPECT_TRUE(paths.has_value());
  auto store = open_application_store(*paths, nullptr);
  EXPECT_TRUE(store.has_value()) << store.error().message;
  auto project = data::store::create_project(*store, {"op-project", "Vendors", "", policy});
  EXPECT_TRUE(project.has_value());
  const fs::path staging = sandbox.home() / "staging";
  std::vector<attachments::contracts::PersistedAttachment> batch;
  for (const auto& [name, text] : documents) {
    batch.push_back(data::store::store_test::staged_text_document(staging, name, text));
  }
  auto imported = data::store::insert_project_documents(*store, "op-import",
                                                        project->value.project_id, batch);
  EXPECT_TRUE(imported.has_value()) << imported.error().text();
  return project->value.project_id;
}

TEST(ProjectDocumentSearchSession, BestPassagePerDocumentFirstWithAnOutsideDigest) {
  test_support::ProgramSandbox sandbox;
  const std::string project = seed_project(
      sandbox, {{"rates.txt", "The hourly rate is $180. The hourly rate rises yearly. Hourly."},
                {"terms.txt", "Invoices are due net 30 days. The rate is fixed."},
                {"long.txt", long_text()}});
  data::commands::test::InvokeSession session(sandbox);

  const Json result = session.ok(
      "search_project_documents",
      Json{{"request", {{"projectId", project}, {"query", "  hourly rate termination fee "}}}});
  ASSERT_GE(result["citations"].size(), 3u);
  std::set<std::string> first_three;
  for (int i = 0; i < 3; ++i) first_three.insert(result["citations"][i]["displayName"]);
  EXPECT_EQ(first_three, (std::set<std::string>{"rates.txt", "terms.txt", "long.txt"}));
  EXPECT_EQ(result["citations"][0]["displayName"], "rates.txt");
  EXPECT_EQ(result["query"], "hourly rate termination fee");
  // The digest over the three keys, written by the JSON library's own writer.
  const Json digested = {{"projectId", result["projectId"]},
                         {"query", result["query"]},
                         {"citations", result["citations"]}};
  EXPECT_EQ(result["resultSha256"], foundation::sha256_hex(digested.dump()));

  const Json refused = session.error(
      "search_project_documents", Json{{"request", {{"projectId", project}, {"query", "  "}}}});
  EXPECT_EQ(refused["code"], "project_document_question_invalid");
  EXPECT_EQ(refused["diagnostic"], "the document question is invalid");
  EXPECT_TRUE(session.error("search_project_documents",
                            Json{{"request", {{"projectId", project}, {"query", "x"}, {"k", 1}}}})
                  .is_string());
}

test_support::ScriptedReply streamed_reply(const Json& content) {
  return cloud_transport::testing::chat_completion_deltas(foundation::write_compact_json(content),
                                                          16);
}

// An untagged question in a project's chat: the selection plans on the project's documents through
// their query, the proposal copies the question, and the verified citations reach the answer's
// receipt.
TEST(ProjectDocumentSearchSession, AnUntaggedProjectChatTurnQueriesTheProjectsDocuments) {
  using namespace turn_session;
  test_support::ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  const std::string provider = prepare_cloud_chat(sandbox, server, "loop").first;
  ASSERT_FALSE(provider.empty());
  const std::string project =
      seed_project(sandbox,
                   {{"rates.txt", "The hourly rate is $180. Invoices are due net 30 days."},
                    {"notes.txt", "The venue opens at nine."}},
                   data::ProjectDataPolicy::cloud_permitted);
  const DriverRun created = drive(
      sandbox, {call("create_chat_session", {{"request",
                                              {{"operationId", "op-project-chat"},
                                               {"projectId", project},
                                               {"providerId", provider},
                                               {"modelId", "loop"}}}})});
  ASSERT_EQ(created.answers.size(), 1u);
  const std::string chat = ok(created.answers[0]).at("value").value("id", "");
  ASSERT_FALSE(chat.empty()) << created.answers[0];

  constexpr std::string_view kQuestion = "What is the hourly rate?";
  constexpr std::string_view kAnswer = "The hourly rate is $180.";
  const std::size_t before = server.request_count();
  server.serve_in_turn(
      "/v1/chat/completions",
      {streamed_reply({{"evidencePlan",
                        {{"evidenceAuthority", "private_project"},
                         {"requestedCandidateCount", nullptr},
                         {"privateDocumentCapabilityIds", {"document.project.query"}}}},
                       {"deliverablePlan",
                        {{"deliverableKind", "conversation"},
                         {"nativeCapabilityIds", Json::array()},
                         {"requestedFilename", nullptr}}},
                       {"responseShape", nullptr},
                       {"finalResponse", nullptr},
                       {"initialProposal", nullptr}}),
       streamed_reply({{"proposals",
                        {{{"capabilityId", "document.project.query"},
                          {"arguments", {{"question", kQuestion}}}}}}}),
       streamed_reply({{"finalResponse", kAnswer}, {"evidenceDisposition", "complete"}})});
  const DriverRun run = drive(sandbox, {call("queue_turn", {{"sessionId", chat},
                                                            {"message", kQuestion}}),
                                        await_event(kQueuedTurnFinished)});
  const Json finished = finished_payload(run.events);
  ASSERT_EQ(finished.value("status", ""), "completed") << finished;
  // The selection offered the project's query as private evidence.
  ASSERT_GT(server.request_count(), before);
  EXPECT_NE(server.requests()[before].body.find("document.project.query"), std::string::npos);

  const Json& result = finished.at("result");
  EXPECT_EQ(result.at("assistantMessage").at("content"), kAnswer);
  ASSERT_EQ(result.at("nativeReceipts").size(), 1u) << result;
  const Json& receipt = result.at("nativeReceipts")[0];
  EXPECT_EQ(receipt.at("capabilityId"), "document.project.query");
  EXPECT_EQ(receipt.at("status"), "success") << receipt;
  const Json& native = receipt.at("nativeResult");
  ASSERT_FALSE(native.at("citations").empty()) << native;
  EXPECT_EQ(native.at("citations")[0].at("displayName"), "rates.txt") << native;
}

}  // namespace
}  // namespace vask::lib
