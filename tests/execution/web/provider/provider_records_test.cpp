#include "execution/web/provider/provider_records.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::web::provider {
namespace {

using foundation::Json;

// Expected texts below were written by hand; their digests were computed with sha256sum.

ProviderAttemptReceipt brave_receipt() {
  ProviderAttemptReceipt receipt;
  receipt.provider_id = PublicSearchProviderId::brave_search;
  receipt.transport_id = PublicSearchTransportId::chromium_cdp;
  receipt.adapter_version = "brave_chromium_cdp.v1";
  receipt.parser_version = "brave_result_cards.v2";
  receipt.attempt_order = 2;
  receipt.query_plan_digest = "qp";
  receipt.canonical_query_digests = {"q1", "q2"};
  receipt.limits = {.max_results = 10, .max_response_bytes = 262144, .max_redirects = 0,
                    .max_retries = 1};
  receipt.retry_contract_digest = "rc";
  receipt.assigned_provider_budget_ms = 20000;
  receipt.overall_deadline_digest = "od";
  receipt.query_terminal_ledger = {
      {"q-1", "q1", ProviderAttemptTerminalStatus::completed_with_results, 1, 2, 3, std::nullopt},
      {"q-2", "q2", ProviderAttemptTerminalStatus::timeout, 1, 0, 0, "headless_search_timeout"}};
  receipt.terminal_status = ProviderAttemptTerminalStatus::completed_with_results;
  receipt.result_count = 2;
  // Inserted in the other order: written in the reasons' order all the same.
  receipt.rejected_result_counts[ProviderResultRejectionReason::unsafe_text] = 2;
  receipt.rejected_result_counts[ProviderResultRejectionReason::duplicate_destination] = 1;
  receipt.owned_resource_cleanup_status = ProviderOwnedResourceCleanupStatus::verified;
  receipt.elapsed_ms = 1234;
  return receipt;
}

constexpr std::string_view kBraveReceiptText =
    R"({"schemaVersion":1,"providerId":"brave_search","transportId":"chromium_cdp",)"
    R"("adapterVersion":"brave_chromium_cdp.v1","parserVersion":"brave_result_cards.v2",)"
    R"("attemptOrder":2,"queryPlanDigest":"qp","canonicalQueryDigests":["q1","q2"],)"
    R"("limits":{"maxResults":10,"maxResponseBytes":262144,"maxRedirects":0,"maxRetries":1},)"
    R"("retryContractDigest":"rc","assignedProviderBudgetMs":20000,"overallDeadlineDigest":"od",)"
    R"("queryTerminalLedger":[{"queryId":"q-1","canonicalQueryDigest":"q1",)"
    R"("terminalStatus":"completed_with_results","attemptCount":1,"resultCount":2,)"
    R"("rejectedResultCount":3},{"queryId":"q-2","canonicalQueryDigest":"q2",)"
    R"("terminalStatus":"timeout","attemptCount":1,"resultCount":0,"rejectedResultCount":0,)"
    R"("failureCode":"headless_search_timeout"}],"terminalStatus":"completed_with_results",)"
    R"("resultCount":2,"rejectedResultCounts":{"duplicate_destination":1,"unsafe_text":2},)"
    R"("ownedResourceCleanupStatus":"verified","elapsedMs":1234})";

ProviderCoordinatorReceipt coordinator_receipt() {
  ProviderCoordinatorReceipt receipt;
  receipt.provider_policy = "duckduckgo_then_brave_v1";
  receipt.query_plan_digest = "qp";
  receipt.overall_deadline_digest = "od";
  receipt.minimum_canonical_result_count = 1;
  receipt.ordered_attempt_receipt_digests = {"d1", "d2"};
  receipt.fallback_executed = true;
  receipt.fallback_reason = ProviderFallbackReason::primary_timeout;
  receipt.selected_provider = PublicSearchProviderId::brave_search;
  receipt.final_disposition = ProviderCoordinatorDisposition::selected;
  receipt.elapsed_ms = 5000;
  return receipt;
}

TEST(ProviderReceipts, AttemptReceiptTextAndDigestMatchTheGoldenVector) {
  const ProviderAttemptReceipt receipt = brave_receipt();
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(receipt)),
            kBraveReceiptText);
  EXPECT_EQ(receipt.digest(), "6ccfea2ab3decd18fdb2fcffa8435c39c559b374d85db54e7477cd3fe710480a");
}

TEST(ProviderReceipts, CoordinatorDigestMatchesTheGoldenVectorWithAbsentKeysLeftOut) {
  EXPECT_EQ(coordinator_receipt().digest(),
            "b1ee33d7e0472d2166ddc8ce3b6ddaf593a851bc82f51928d16cd2920c998a60");
}

TEST(ProviderReceipts, EveryFieldIsInTheDigest) {
  const ProviderAttemptReceipt receipt = brave_receipt();
  ProviderAttemptReceipt later = receipt;
  later.elapsed_ms += 1;
  EXPECT_NE(later.digest(), receipt.digest());

  // An absent digest is left out, which differs from writing it as null.
  Json with_null = foundation::write_json_value(receipt);
  ASSERT_FALSE(with_null.contains("canonicalResultSetDigest"));
  with_null["canonicalResultSetDigest"] = nullptr;
  EXPECT_NE(digest_json(with_null), receipt.digest());
}

ProviderResultRecord result(std::string id, std::string title, std::string url,
                            std::optional<std::string> stamp) {
  ProviderResultRecord record;
  record.query_id = "q-1";
  record.canonical_query_digest = "q1";
  record.result_id = std::move(id);
  record.title = std::move(title);
  record.canonical_url = std::move(url);
  record.snippet = record.result_id == "r1" ? "s1" : "s2";
  record.source_timestamp = std::move(stamp);
  record.provider_order = 1;
  record.retrieved_at_unix_ms = 1;
  return record;
}

TEST(ProviderResults, ResultSetDigestMatchesTheGoldenVectorAndIgnoresRankAndTime) {
  std::vector<ProviderResultRecord> records = {
      result("r1", "Caf\xC3\xA9 \"quoted\" a/b \x1f", "https://example.com/a", std::nullopt),
      result("r2", "T2", "https://example.org/", "2024-03-05")};
  EXPECT_EQ(canonical_result_set_digest(records),
            "7924fafc0944b1ec29d42d049f750159e4889d13c27ed8e7db84b3d7971845fe");
  // The record's own JSON leaves the absent timestamp out.
  EXPECT_FALSE(foundation::write_json_value(records[0]).contains("sourceTimestamp"));

  records[0].provider_order = 7;
  records[1].retrieved_at_unix_ms = 99;
  EXPECT_EQ(canonical_result_set_digest(records),
            "7924fafc0944b1ec29d42d049f750159e4889d13c27ed8e7db84b3d7971845fe");
  EXPECT_EQ(canonical_result_set_digest({}), std::nullopt);
}

TEST(ProviderResults, IdentityDigestMatchesTheGoldenVector) {
  ProviderResultRecord record = result("x", "T", "https://example.com/", std::nullopt);
  record.snippet = "S";
  EXPECT_EQ(result_identity_digest(PublicSearchProviderId::duckduckgo_lite, record),
            "5b1946bdb334574bc3b3dd19e128305b9ac588af71f1225620ab31c2ddccaf46");
}

TEST(ProviderReceipts, ReadBackWhatTheyWrite) {
  const ProviderAttemptReceipt attempt = brave_receipt();
  EXPECT_EQ(foundation::read_json_value<ProviderAttemptReceipt>(foundation::write_json_value(attempt)),
            attempt);
  const ProviderCoordinatorReceipt coordinator = coordinator_receipt();
  EXPECT_EQ(foundation::read_json_value<ProviderCoordinatorReceipt>(
                foundation::write_json_value(coordinator)),
            coordinator);
}

TEST(ProviderReceipts, OptionalMembersMayBeMissingOrNull) {
  Json json = foundation::write_json_value(coordinator_receipt());
  json.erase("fallbackReason");
  json["selectedProvider"] = nullptr;
  const auto read = foundation::read_json_value<ProviderCoordinatorReceipt>(json);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->fallback_reason, std::nullopt);
  EXPECT_EQ(read->selected_provider, std::nullopt);
}

// One change to a valid receipt, and the start of the error message it must give.
struct BadReceipt {
  const char* name;
  void (*change)(Json&);
  const char* message;
};

TEST(ProviderReceipts, ReadersRefuseBadKeysValuesAndIntegers) {
  const BadReceipt cases[] = {
      {"extra key", [](Json& j) { j["extra"] = 1; }, "unknown field `extra`"},
      {"missing elapsedMs", [](Json& j) { j.erase("elapsedMs"); }, "missing field `elapsedMs`"},
      {"unknown status", [](Json& j) { j["terminalStatus"] = "done"; }, "unknown variant `done`"},
      {"unknown reason key",
       [](Json& j) { j["rejectedResultCounts"] = Json{{"too_long", 1}}; },
       "unknown variant `too_long`"},
      {"counts not a map", [](Json& j) { j["rejectedResultCounts"] = Json::array(); },
       "invalid type: sequence, expected a map"},
      {"ledger not a list", [](Json& j) { j["queryTerminalLedger"] = 1; },
       "invalid type: integer `1`, expected a sequence"},
      {"attemptOrder above u8", [](Json& j) { j["attemptOrder"] = 256; },
       "invalid value: integer `256`, expected u8"},
      {"negative count", [](Json& j) { j["resultCount"] = -1; },
       "invalid value: integer `-1`, expected u64"},
      {"fractional elapsed", [](Json& j) { j["elapsedMs"] = 1.5; },
       "invalid type: floating point `1.5`, expected u64"},
      {"ledger entry extra key",
       [](Json& j) { j["queryTerminalLedger"][0]["note"] = "x"; }, "unknown field `note`"},
      {"limits key missing", [](Json& j) { j["limits"].erase("maxRetries"); },
       "missing field `maxRetries`"},
  };
  const Json valid = foundation::write_json_value(brave_receipt());
  for (const BadReceipt& c : cases) {
    Json json = valid;
    c.change(json);
    const auto read = foundation::read_json_value<ProviderAttemptReceipt>(json);
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_TRUE(read.error().message.starts_with(c.message)) << c.name << ": "
                                                             << read.error().message;
  }
  Json coordinator = foundation::write_json_value(coordinator_receipt());
  coordinator["fallbackReason"] = "primary_bored";
  EXPECT_FALSE(foundation::read_json_value<ProviderCoordinatorReceipt>(coordinator).has_value());
}

}  // namespace
}  // namespace vask::execution::web::provider
