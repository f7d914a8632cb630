// The project document query through the direct registry: a verified search over the pinned
// documents, a replay under a repeated key, and a refusal when the documents moved on between
// resolution and execution.
#include "execution/documents/project_tool/project_document_query.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_mutations.hpp"
#include "data/store/projects/staged_text_document.hpp"
#include "data/store/store_fixture.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "foundation/digest.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::execution::documents::project_tool {
namespace {

namespace fs = std::filesystem;

class ProjectDocumentQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened) << opened.error().text();
    store_.emplace(std::move(*opened));
    auto project = data::store::create_project(*store_, {"op-project", "Vendors", "", {}});
    ASSERT_TRUE(project);
    project_ = project->value.project_id;
    import("op-1", "rates.txt", "The hourly rate is $180.");
    auto journal = idempotency::DurableEffectJournal::open(
        idempotency::effect_journal_path(root_.data_dir()));
    ASSERT_TRUE(journal);
    auto registry = direct::DirectExecution::create("vask-zelk2-core-capabilities-v1",
                                                    std::move(*journal));
    ASSERT_TRUE(registry);
    registry_.emplace(std::move(*registry));
    ASSERT_TRUE(register_project_document_query_capability(*registry_, store_));
  }

  void import(const std::string& operation, const std::string& name, const std::string& text) {
    const auto document =
        data::store::store_test::staged_text_document(root_.folder.path() / operation, name, text);
    ASSERT_TRUE(data::store::insert_project_documents(*store_, operation, project_, {document}));
  }

  ResolvedProjectDocumentQueryCall resolve(const std::string& key) {
    auto context = ProjectDocumentQueryEffectContext::create("turn-1", "action-" + key, key);
    EXPECT_TRUE(context);
    auto call = resolve_project_document_query(*store_, *context, project_, {" hourly rate "});
    EXPECT_TRUE(call) << call.error();
    return std::move(*call);
  }

  direct::DirectResult<direct::ExecutionResult> execute(const ResolvedProjectDocumentQueryCall& call) {
    routing::TurnExecutionContext context;
    context.decision = routing::testing::valid_decision();
    return registry_->execute(routing::testing::valid_snapshot(), context, call.effect,
                              call.arguments);
  }

  data::store::store_test::StoreRoot root_;
  std::optional<data::store::DataStore> store_;
  std::optional<direct::DirectExecution> registry_;
  std::string project_;
};

TEST_F(ProjectDocumentQueryTest, AnswersVerifiedAndReplaysARepeatedKey) {
  const auto call = resolve("k-1");
  ASSERT_EQ(call.effect.canonical_resources.size(), 1u);
  EXPECT_EQ(call.effect.canonical_resources[0].canonical_identifier,
            project_ + "/" + call.arguments.value["expectedDocuments"][0]["documentId"].get<std::string>());
  EXPECT_EQ(call.arguments.value["question"], "hourly rate");

  auto first = execute(call);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->receipt.status, receipts::NativeReceiptStatus::success);
  EXPECT_EQ((*first->native_result)["citations"][0]["displayName"], "rates.txt");
  auto again = execute(call);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(again->replayed);
}

TEST_F(ProjectDocumentQueryTest, AnImportBetweenResolveAndExecuteIsRefused) {
  const auto call = resolve("k-2");
  import("op-2", "terms.txt", "Invoices are due net 30 days.");
  auto executed = execute(call);
  ASSERT_TRUE(executed) << executed.error().message();
  EXPECT_NE(executed->receipt.status, receipts::NativeReceiptStatus::success);
  EXPECT_EQ(executed->receipt.failure_code, "project_document_query_documents_changed");
}

TEST_F(ProjectDocumentQueryTest, ResolutionChecksTheQuestionAndTheContext) {
  auto context = ProjectDocumentQueryEffectContext::create("turn-1", "action", "key");
  ASSERT_TRUE(context);
  for (const std::string& question :
       {std::string("   "), std::string(1001, 'q'), std::string("a\0b", 3)}) {
    auto refused = resolve_project_document_query(*store_, *context, project_, {question});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "project_document_query_arguments_invalid");
  }
  auto created = data::store::create_project(*store_, {"op-empty", "Empty", "", {}});
  ASSERT_TRUE(created);
  auto empty =
      resolve_project_document_query(*store_, *context, created->value.project_id, {"rate"});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "project_document_query_documents_unavailable");
  EXPECT_FALSE(ProjectDocumentQueryEffectContext::create("turn\t1", "action", "key"));
  EXPECT_FALSE(ProjectDocumentQueryEffectContext::create(" ", "action", "key"));
  EXPECT_FALSE(ProjectDocumentQueryEffectContext::create(std::string(513, 't'), "action", "key"));
}

}  // namespace
}  // namespace vask::execution::documents::project_tool
