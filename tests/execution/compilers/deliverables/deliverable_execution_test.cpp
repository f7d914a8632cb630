// The deliverable capabilities run through the execution framework: resolution into a fake
// Downloads, the executor's single exclusive write, the verifier's proof from disk, replay, and
// the verifier's refusals of results that contradict the request.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>

#include "execution/compilers/deliverables/deliverable_capabilities.hpp"
#include "execution/compilers/deliverables/deliverable_schemas.hpp"
#include "execution/compilers/deliverables/deliverable_verifier.hpp"
#include "execution/compilers/deliverables/executive_docx_resolution.hpp"
#include "execution/compilers/deliverables/financial_xlsx_resolution.hpp"
#include "execution/compilers/deliverables/legacy_docx_receipts.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "foundation/digest.hpp"
#include "deliverable_fixture.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::compilers {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using namespace xlsx_compiler;
using namespace compilers::testing;


using DeliverableExecution = DeliverableFixture;

// The result has exactly the schema's required members, plus the optional failure code.
void expect_matches_output_schema(const Json& result, std::string_view capability_id) {
  const Json schema = output_schema(capability_id);
  std::set<std::string> members;
  for (auto member = result.begin(); member != result.end(); ++member) members.insert(member.key());
  std::set<std::string> allowed;
  for (auto member = schema["properties"].begin(); member != schema["properties"].end(); ++member) {
    allowed.insert(member.key());
  }
  for (const Json& name : schema["required"]) {
    EXPECT_TRUE(members.contains(name.get<std::string>())) << name;
  }
  for (const std::string& name : members) EXPECT_TRUE(allowed.contains(name)) << name;
  EXPECT_EQ(result["artifactId"].get<std::string>().size(), std::string("artifact_").size() + 32);
}

TEST_F(DeliverableExecution, WorkbookAndDocumentAreWrittenOnceVerifiedAndReplayed) {
  const direct::DirectExecution r = registry();
  auto workbook = resolve_financial_xlsx(context("action-1"), workbook_request());
  ASSERT_TRUE(workbook.has_value()) << workbook.error();
  auto document = resolve_executive_docx_with_diagnostics(context("action-2"), document_request());
  ASSERT_TRUE(document.has_value()) << document.error().debug_rendering();

  for (const auto* resolved : {&*workbook, &*document}) {
    auto outcome = run(r, *resolved);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    ASSERT_EQ(outcome->receipt.status, receipts::NativeReceiptStatus::success)
        << outcome->receipt.failure_code.value_or("");
    const Json& result = *outcome->native_result;
    expect_matches_output_schema(result, resolved->first.capability_id);
    const fs::path path = result["canonicalPath"].get<std::string>();
    EXPECT_EQ(path.parent_path(), downloads_);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(result["contentSha256"], foundation::sha256_hex(bytes));
    EXPECT_EQ(result["byteCount"], bytes.size());
    EXPECT_EQ(result["openedInOffice"], false);
    EXPECT_FALSE(result.contains("officeOpenFailureCode"));
  }
  EXPECT_EQ(download_count(), 2u);
  EXPECT_EQ((*run(r, *document)).native_result->at("pageBreakCount"), 2);

  // The same call again replays its verified receipt; no second file appears.
  auto again = run(r, *workbook);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->receipt.status, receipts::NativeReceiptStatus::success);
  EXPECT_EQ(download_count(), 2u);
}

TEST_F(DeliverableExecution, AViewerThatFailsLeavesTheDeliverableVerified) {
  const direct::DirectExecution r = registry(
      [](std::string_view, const fs::path&) -> std::expected<void, std::string> {
        return std::unexpected(std::string("the default viewer could not open the deliverable"));
      });
  FinancialXlsxExportRequest request = workbook_request();
  request.openAfterCreate = true;
  auto resolved = resolve_financial_xlsx(context(), request);
  ASSERT_TRUE(resolved.has_value());
  auto outcome = run(r, *resolved);
  ASSERT_TRUE(outcome.has_value());
  ASSERT_EQ(outcome->receipt.status, receipts::NativeReceiptStatus::success);
  EXPECT_EQ(outcome->native_result->at("openedInOffice"), false);
  EXPECT_EQ(outcome->native_result->at("officeOpenFailureCode"), "deliverable_viewer_open_failed");
}

TEST_F(DeliverableExecution, ATargetCreatedAfterResolutionIsNeverTouched) {
  const direct::DirectExecution r = registry();
  auto resolved = resolve_financial_xlsx(context(), workbook_request());
  ASSERT_TRUE(resolved.has_value());
  std::ofstream(downloads_ / "Plan.xlsx") << "someone else's";
  auto outcome = run(r, *resolved);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->receipt.status, receipts::NativeReceiptStatus::failed);
  EXPECT_EQ(outcome->receipt.failure_code, "deliverable_create_failed");
  std::ifstream in(downloads_ / "Plan.xlsx");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "someone else's");
}

class DeliverableVerification : public DeliverableExecution {
 protected:
  void SetUp() override {
    DeliverableExecution::SetUp();
    auto resolved = resolve_executive_docx_with_diagnostics(context(), document_request());
    ASSERT_TRUE(resolved.has_value());
    resolved_ = std::move(*resolved);
    const DeliverableExecutor executor("deliverables.docx.native.v1", nullptr);
    result_ = *executor.execute(resolved_->second, resolved_->first);
  }

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const Json& result) const {
    return verifier_.verify(resolved_->second, resolved_->first, result);
  }

  DeliverableVerifier verifier_{"deliverables.docx.postcondition.v1"};
  std::optional<ResolvedDeliverable> resolved_;
  Json result_;
};

TEST_F(DeliverableVerification, ChangedBytesVerifyFalseWithTheNewDigest) {
  ASSERT_TRUE(verify(result_)->verified);
  const fs::path path = result_["canonicalPath"].get<std::string>();
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Still a valid package: one stored byte of an XML part changes.
  const std::size_t at = bytes.find("Closing paragraph");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'c';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  auto evidence = verify(result_);
  if (evidence) {
    EXPECT_FALSE(evidence->verified);
    EXPECT_EQ(evidence->observed["contentSha256"], foundation::sha256_hex(bytes));
  } else {
    // The package's CRC catches the change before the digest is compared.
    EXPECT_EQ(evidence.error(), "office package entry failed CRC verification");
  }
}

TEST_F(DeliverableVerification, ResultsThatContradictTheRequestAreRefused) {
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"display name case", [](Json& r) { r["displayName"] = "quarterly_review.docx"; },
       "deliverable artifact filename did not match its accepted request"},
      {"opened without a request", [](Json& r) { r["openedInOffice"] = true; },
       "deliverable Office-open evidence did not match its request"},
      {"failure code without a request",
       [](Json& r) { r["officeOpenFailureCode"] = "deliverable_viewer_open_failed"; },
       "deliverable viewer failure evidence did not match its request"},
      {"artifact id", [](Json& r) { r["artifactId"] = "artifact_" + std::string(32, '0'); },
       "deliverable artifact identity did not match"},
      {"format", [](Json& r) { r["format"] = "xlsx"; }, "office package is missing xl/workbook.xml"},
      {"open flag missing", [](Json& r) { r.erase("openedInOffice"); },
       "deliverable Office-open evidence is missing"},
  };
  for (const Case& c : cases) {
    Json result = result_;
    c.change(result);
    auto evidence = verify(result);
    ASSERT_FALSE(evidence.has_value()) << c.name;
    EXPECT_EQ(evidence.error(), c.error) << c.name;
  }
  Json null_code = result_;
  null_code["officeOpenFailureCode"] = nullptr;
  EXPECT_TRUE(verify(null_code).has_value());
}

TEST_F(DeliverableVerification, ASchemaOneWordReceiptMigratesToThePageBreakCount) {
  auto current = verifier_.expectations({}, resolved_->second, resolved_->first);
  ASSERT_TRUE(current.has_value()) << current.error();
  ASSERT_EQ(current->expected["document"]["pageBreakCount"], 3 - 1);
  // Build the older receipt: a page count of breaks + 1 everywhere (unsigned, as read from text).
  Json native = result_;
  native.erase("pageBreakCount");
  native["pageCount"] = 3u;
  auto evidence = verify(result_);
  ASSERT_TRUE(evidence.has_value());
  Json observed = evidence->observed;
  for (const char* name : {"pageBreakCount", "artifactCreated", "proposalMatched",
                           "requestedStructureMatched", "visualQualificationPassed"}) {
    observed.erase(name);
  }
  observed["pageCount"] = 3u;
  Json semantic = observed["semanticInspection"];
  semantic.erase("pageBreakCount");
  semantic["pageCount"] = 3u;
  observed["semanticInspection"] = semantic;
  receipts::NativeReceipt receipt;
  receipt.schema_version = 1;
  receipt.capability_id = "deliverables.export_executive_docx";
  receipt.retry_state = "first_execution";
  receipt.native_result = native;
  receipt.postcondition_evidence =
      Json::object({{"verifierId", "deliverables.docx.postcondition.v1"},
                    {"verified", true},
                    {"observed", observed}});
  auto migrated =
      verifier_.normalize_legacy_verified_receipt(*current, resolved_->second, resolved_->first, receipt);
  ASSERT_TRUE(migrated.has_value());
  ASSERT_TRUE(migrated->has_value());
  EXPECT_EQ((*migrated)->expectations.expected["document"]["pageCount"], 3);
  EXPECT_FALSE((*migrated)->expectations.expected.contains("requestedStructure"));
  EXPECT_EQ((*migrated)->restated_native_result["pageBreakCount"], 2);
  EXPECT_FALSE((*migrated)->restated_native_result.contains("pageCount"));

  receipt.native_result->at("pageCount") = 4u;
  EXPECT_FALSE(verifier_.normalize_legacy_verified_receipt(*current, resolved_->second,
                                                           resolved_->first, receipt)
                   ->has_value());
}

}  // namespace
}  // namespace vask::execution::compilers
