// The question command's job with the built-in model pinned to a scripted fixture: the answer
// carries the full cited passage and a digest an outside writer reproduces, and a citation that
// was not offered is refused after its validation stage is logged.
#include "projects/commands/ask_project_documents.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_mutations.hpp"
#include "data/store/projects/staged_text_document.hpp"
#include "foundation/digest.hpp"
#include "turns/runtime/local_model_fixture.hpp"

namespace vask::projects::commands {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using turns::runtime::runtime_test::LocalModelRoot;

constexpr const char* kPassage = "The hourly rate is $280 for senior consultants.";

// A project holding one text document; its id.
std::string seed(LocalModelRoot& local, const data::store::DataStore& store) {
  auto project = data::store::create_project(store, {"op-project", "Vendors", "", {}});
  EXPECT_TRUE(project.has_value());
  const auto document =
      data::store::store_test::staged_text_document(local.root.folder.path(), "rates.txt", kPassage);
  auto imported =
      data::store::insert_project_documents(store, "op-import", project->value.project_id, {document});
  EXPECT_TRUE(imported.has_value()) << imported.error().text();
  return project->value.project_id;
}

TEST(AskProjectDocuments, CitingTheOfferedPassageGivesItWholeWithAnOutsideDigest) {
  // A scripted model repeats no token, so the claim text holds no "1".
  LocalModelRoot local(R"({"claims":[{"text":"The rate is $280.","citationIds":["S1"]}]})");
  const data::store::DataStore store = local.root.open_store();
  const std::string project = seed(local, store);

  auto answered = ask_project_documents(store, *local.runtime,
                                        {" op-1 ", project, "  What is the hourly rate?\n"});

  ASSERT_TRUE(answered) << answered.error().text();
  ASSERT_EQ(answered->claims.size(), 1u);
  ASSERT_EQ(answered->claims[0].citations.size(), 1u);
  EXPECT_EQ(answered->claims[0].citations[0].excerpt, kPassage);
  EXPECT_EQ(answered->sources_cited, answered->claims[0].citations);
  EXPECT_EQ(answered->question, "What is the hourly rate?");
  EXPECT_EQ(answered->content_model_receipt.request_id,
            "project_document_answer_" + foundation::sha256_hex(" op-1 ").substr(0, 32));
  // The six covered keys written by the JSON library's own writer.
  const Json written = foundation::write_json_value(*answered);
  const Json covered = {{"projectId", written["projectId"]},
                        {"question", written["question"]},
                        {"claims", written["claims"]},
                        {"sourcesCited", written["sourcesCited"]},
                        {"contentModelReceipt", written["contentModelReceipt"]},
                        {"semanticEvidence", written["semanticEvidence"]}};
  EXPECT_EQ(answered->result_sha256, foundation::sha256_hex(covered.dump()));
  const Json logged = local.root.last("documents.answer.validation");
  EXPECT_EQ(logged["stage"], "sources_verified");
  EXPECT_EQ(logged["claimCount"], 1);
  EXPECT_EQ(logged["sourceCount"], 1);
}

// The output schema admits only offered ids, so the constrained model cannot write "S9"; a claim
// of white space only passes the schema and fails the same claim check (validate_claims refuses
// "S9" in cited_answer_test).
TEST(AskProjectDocuments, AClaimTheChecksRefuseIsLoggedAsCitationsInvalid) {
  LocalModelRoot local(R"({"claims":[{"text":" ","citationIds":["S1"]}]})");
  const data::store::DataStore store = local.root.open_store();
  const std::string project = seed(local, store);

  auto answered = ask_project_documents(store, *local.runtime, {"op-2", project, "hourly rate"});

  ASSERT_FALSE(answered);
  EXPECT_EQ(answered.error().code, "project_document_answer_invalid");
  EXPECT_EQ(answered.error().diagnostic, "the local model returned an invalid cited answer");
  const Json logged = local.root.last("documents.answer.validation");
  EXPECT_EQ(logged["stage"], "citations_invalid");
  EXPECT_EQ(logged["errorCode"], "project_document_answer_invalid");
}

TEST(AskProjectDocuments, RequestChecksAndLimits) {
  struct Case {
    std::string operation_id;
    std::string question;
    std::string code;
  };
  const std::vector<Case> cases = {
      {" " + std::string(160, 'o') + " ", std::string(1001, 'q'),
       "project_document_question_invalid"},
      {std::string(161, 'o'), "q", "project_document_answer_operation_invalid"},
      {"op\t1", "q", "project_document_answer_operation_invalid"},
      {"  ", "q", "project_document_answer_operation_invalid"},
      {"op", std::string("a\0b", 3), "project_document_question_invalid"},
  };
  LocalModelRoot local(" unused");
  const data::store::DataStore store = local.root.open_store();
  for (const Case& c : cases) {
    auto refused =
        ask_project_documents(store, *local.runtime, {c.operation_id, "project_x", c.question});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code) << c.operation_id;
  }
  // A project without chunks has no sources and logs no stage.
  auto project = data::store::create_project(store, {"op-empty", "Empty", "", {}});
  ASSERT_TRUE(project);
  auto empty = ask_project_documents(store, *local.runtime,
                                     {"op", project->value.project_id, "What?\nWhy?"});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code, "project_document_answer_no_sources");
  EXPECT_TRUE(local.root.last("documents.answer.validation").is_null());
  EXPECT_EQ(answer_output_tokens(1), 512u);
  EXPECT_EQ(answer_output_tokens(12), 1920u);
  EXPECT_EQ(answer_context_limit(2048), 4096u);
  EXPECT_EQ(answer_context_limit(65536), 32768u);
}

}  // namespace
}  // namespace vask::projects::commands
