// The two comparison capabilities through the direct registry over a real store: a verified
// clause comparison, the checks made before the store is read, the refusal of documents whose
// metadata moved on after resolution, and a result whose digest was altered.
#include "execution/documents/comparison/document_comparison_capabilities.hpp"

#include <gtest/gtest.h>

#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/staged_text_document.hpp"
#include "support/store_capability_fixture.hpp"

namespace vask::execution::documents::comparison {
namespace {

using foundation::Json;

class DocumentComparisonCapabilitiesTest : public execution::testing::StoreCapabilityTest {
 protected:
  void SetUp() override {
    StoreCapabilityTest::SetUp();
    first_ = import("op-1", "v1.txt", "Invoices are due within 30 days of receipt.");
    second_ = import("op-2", "v2.txt", "Invoices are due within 45 days of receipt.");
    ASSERT_TRUE(register_document_comparison_capabilities(*registry_, store_));
  }

  std::string import(const std::string& operation, const std::string& name,
                     const std::string& text) {
    const auto document =
        data::store::store_test::staged_text_document(root_.folder.path() / operation, name, text);
    auto imported = data::store::insert_project_documents(*store_, operation, project_, {document});
    EXPECT_TRUE(imported);
    return imported ? imported->value.front().document_id : std::string();
  }

  std::expected<ResolvedDocumentComparisonCall, std::string> resolve(
      std::string_view capability, const Json& arguments, const std::string& key = "k-1") {
    auto context = DocumentComparisonEffectContext::create("turn-1", "action-" + key, key);
    EXPECT_TRUE(context);
    return resolve_document_comparison_capability(*store_, *context, capability, project_,
                                                  arguments);
  }

  Json clause_arguments() const { return Json{{"docAId", first_}, {"docBId", second_}}; }

  using StoreCapabilityTest::execute;
  direct::DirectResult<direct::ExecutionResult> execute(const ResolvedDocumentComparisonCall& call) {
    return execute(call.effect, call.arguments);
  }

  std::string first_;
  std::string second_;
};

TEST_F(DocumentComparisonCapabilitiesTest, ComparesTwoDocumentsAndVerifiesTheResult) {
  auto call = resolve(kCompareContractClausesCapabilityId,
                      Json{{"docAId", first_}, {"docBId", second_}, {"focusTerms", {"fees"}}});
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->effect.operation, "compare_contract_clauses");
  EXPECT_EQ(call->effect.object_count, 2u);
  ASSERT_EQ(call->effect.canonical_resources.size(), 2u);
  EXPECT_EQ(call->effect.canonical_resources[1].canonical_identifier, project_ + "/" + second_);
  EXPECT_EQ(call->arguments.value["focusTerms"], Json::array());

  auto executed = execute(*call);
  ASSERT_TRUE(executed) << executed.error().message();
  EXPECT_EQ(executed->receipt.status, receipts::NativeReceiptStatus::success);
  const Json& result = *executed->native_result;
  EXPECT_EQ(result["executiveSummary"]["modifiedCount"], 1);
  EXPECT_EQ(result["alignments"][0]["cells"][1]["fragments"][1],
            (Json{{"kind", "added"}, {"text", "45"}}));
  EXPECT_EQ((*executed->receipt.postcondition_evidence)["passed"], true);
}

TEST_F(DocumentComparisonCapabilitiesTest, TheMatrixFocusesOnItsNormalisedMetrics) {
  auto call = resolve(kVendorComparisonMatrixCapabilityId,
                      Json{{"documentIds", {first_, second_}},
                           {"metrics", {"Payment  Terms", "payment terms!", "Fee"}}});
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->effect.operation, "generate_vendor_comparison_matrix");
  const Json metrics = Json{"payment terms", "fee"};
  EXPECT_EQ(call->arguments.value["metrics"], metrics);
  EXPECT_EQ(call->arguments.value["focusTerms"], metrics);
}

TEST_F(DocumentComparisonCapabilitiesTest, RefusesBadArgumentsBeforeReadingTheStore) {
  const struct {
    std::string_view capability;
    Json arguments;
    std::string code;
  } cases[] = {
      {kCompareContractClausesCapabilityId, Json{{"docAId", first_}, {"docBId", first_}},
       "document_comparison_arguments_invalid"},
      {kCompareContractClausesCapabilityId,
       Json{{"docAId", first_}, {"docBId", second_}, {"documentIds", Json::array()}},
       "document_comparison_arguments_invalid"},
      {kVendorComparisonMatrixCapabilityId, Json{{"documentIds", {first_}}},
       "document_comparison_arguments_invalid"},
      {kVendorComparisonMatrixCapabilityId,
       Json{{"documentIds", {first_, second_}}, {"metrics", Json(std::vector<std::string>(13, "fee"))}},
       "document_comparison_arguments_invalid"},
      {"document.project.query", Json::object(), "document_comparison_capability_unavailable"},
  };
  for (const auto& c : cases) {
    auto context = DocumentComparisonEffectContext::create("turn-1", "action", "key");
    ASSERT_TRUE(context);
    // A project id the store would refuse shows that the store was not asked.
    auto refused = resolve_document_comparison_capability(*store_, *context, c.capability,
                                                          "not-a-project", c.arguments);
    ASSERT_FALSE(refused) << c.arguments.dump();
    EXPECT_EQ(refused.error(), c.code) << c.arguments.dump();
  }
  auto missing = resolve(kCompareContractClausesCapabilityId,
                         Json{{"docAId", first_}, {"docBId", "project_document_missing"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "data_not_found");
  EXPECT_FALSE(DocumentComparisonEffectContext::create("turn\t1", "action", "key"));
  EXPECT_TRUE(DocumentComparisonEffectContext::create(std::string(512, 't'), "action", "key"));
  EXPECT_FALSE(DocumentComparisonEffectContext::create(std::string(513, 't'), "action", "key"));
}

TEST_F(DocumentComparisonCapabilitiesTest, MetadataChangedAfterResolutionIsRefused) {
  auto call = resolve(kCompareContractClausesCapabilityId, clause_arguments());
  ASSERT_TRUE(call) << call.error();
  data::store::store_test::execute_or_fail(
      *store_, ("UPDATE project_documents SET metadata_json=replace(metadata_json,"
                "'\"tokenEstimate\":','\"tokenEstimate\":9') WHERE document_id='" +
                second_ + "'")
                   .c_str());
  auto executed = execute(*call);
  ASSERT_TRUE(executed) << executed.error().message();
  EXPECT_EQ(executed->receipt.status, receipts::NativeReceiptStatus::failed);
  EXPECT_EQ(executed->receipt.failure_code, "document_comparison_sources_changed");
  EXPECT_FALSE(executed->native_result);
}

TEST_F(DocumentComparisonCapabilitiesTest, AnAlteredResultDigestVerifiesFalse) {
  auto call = resolve(kCompareContractClausesCapabilityId, clause_arguments());
  ASSERT_TRUE(call) << call.error();
  auto executed = execute(*call);
  ASSERT_TRUE(executed) << executed.error().message();
  const DocumentComparisonVerifier verifier(store_, kCompareContractClausesCapabilityId);
  auto good = verifier.verify(call->effect, call->arguments, *executed->native_result);
  ASSERT_TRUE(good) << good.error();
  EXPECT_TRUE(good->verified);

  Json altered = *executed->native_result;
  altered["resultSha256"] = std::string(64, '0');
  auto evidence = verifier.verify(call->effect, call->arguments, altered);
  ASSERT_TRUE(evidence) << evidence.error();
  EXPECT_FALSE(evidence->verified);
  EXPECT_EQ(evidence->observed["resultDigestMatched"], false);
  EXPECT_EQ(evidence->observed["sourceDigestsMatched"], true);
  EXPECT_EQ(evidence->observed["documentCount"], 2);

  // The clause comparison's effect is not the vendor matrix's.
  const DocumentComparisonExecutor matrix(store_, kVendorComparisonMatrixCapabilityId);
  auto mismatch = matrix.execute(call->effect, call->arguments);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().code, "document_comparison_capability_mismatch");
  EXPECT_FALSE(mismatch.error().outcome_unknown);
}

}  // namespace
}  // namespace vask::execution::documents::comparison
