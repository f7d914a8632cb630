// The search of a project's documents as the main window calls it: each document's best passage
// first, a long text without headings found, and a digest that an outside writer reproduces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/commands/invoke_session.hpp"
#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_mutations.hpp"
#include "data/store/projects/staged_text_document.hpp"
#include "foundation/digest.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/internal/store_opening.hpp"
#include "platform/paths.hpp"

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

// Creates a project and imports the text documents `documents` (name, text) into it.
std::string seed_project(const test_support::ProgramSandbox& sandbox,
                         const std::vector<std::pair<std::string, std::string>>& documents) {
  auto paths = platform::resolve_app_paths(platform::Environment(
      {{"VASK_ZELK2_ISOLATED_DATA_ROOT", sandbox.data_root().string()}}));
  EXPECT_TRUE(paths.has_value());
  auto store = open_application_store(*paths, nullptr);
  EXPECT_TRUE(store.has_value()) << store.error().message;
  auto project = data::store::create_project(*store, {"op-project", "Vendors", "", {}});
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

}  // namespace
}  // namespace vask::lib
