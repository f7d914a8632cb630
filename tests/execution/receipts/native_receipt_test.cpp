#include "execution/receipts/native_receipt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::receipts {
namespace {

using foundation::Json;

// Every optional member present: 25 keys.
constexpr std::string_view kFullText =
    R"({"schemaVersion":3,"receiptId":"receipt-0123456789abcdef01234567","turnId":"turn-1",)"
    R"("executionId":"exec-0123456789abcdef-1700000000000","capabilityId":"app.navigate",)"
    R"("nativeExecutorId":"app.navigate.native.v1",)"
    R"("resourceResolverId":"app.navigate.resolver.v1","effectDigest":"e1",)"
    R"("decisionDigest":"d1","expectationDigest":"x1","evidenceDigest":"v1",)"
    R"("startedAtUnixMs":1700000000000,"finishedAtUnixMs":18446744073709551615,)"
    R"("resolvedResourceSummary":["file:/tmp/a","note:n1"],"destinationSummary":[],)"
    R"("nativeResult":{"opened":true,"count":2.5},"postconditionEvidence":{"kind":"semantic"},)"
    R"("retryState":"first_execution","reasoningRoute":"cloud",)"
    R"("contentModelProviderId":"provider-1","contentModelId":"model-1",)"
    R"("routerModelId":"router-1","status":"unknown_outcome","failureCode":"executor_failed",)"
    R"("failureDetail":"tab\there"})";
// sha256sum of kFullText.
constexpr std::string_view kFullTextDigest =
    "90afc5ea0c267616cf14553dc758d79f3b881562990b68b80fed5a5530be0775";

// Executor and resolver ids only: 21 keys, the four null-written members as null.
constexpr std::string_view kPlainText =
    R"({"schemaVersion":3,"receiptId":"r","turnId":"t","executionId":"x","capabilityId":"c",)"
    R"("nativeExecutorId":"c.native.v1","resourceResolverId":"c.resolver.v1",)"
    R"("effectDigest":"e","decisionDigest":"d","startedAtUnixMs":1,"finishedAtUnixMs":2,)"
    R"("resolvedResourceSummary":[],"destinationSummary":[],"nativeResult":null,)"
    R"("postconditionEvidence":null,"retryState":"first_execution",)"
    R"("reasoningRoute":"local","contentModelId":null,"routerModelId":"m",)"
    R"("status":"success","failureCode":null})";

NativeReceipt full_receipt() {
  NativeReceipt receipt;
  receipt.receipt_id = "receipt-0123456789abcdef01234567";
  receipt.turn_id = "turn-1";
  receipt.execution_id = "exec-0123456789abcdef-1700000000000";
  receipt.capability_id = "app.navigate";
  receipt.native_executor_id = "app.navigate.native.v1";
  receipt.resource_resolver_id = "app.navigate.resolver.v1";
  receipt.effect_digest = "e1";
  receipt.decision_digest = "d1";
  receipt.expectation_digest = "x1";
  receipt.evidence_digest = "v1";
  receipt.started_at_unix_ms = 1'700'000'000'000;
  receipt.finished_at_unix_ms = UINT64_MAX;
  receipt.resolved_resource_summary = {"file:/tmp/a", "note:n1"};
  receipt.native_result = Json{{"opened", true}, {"count", 2.5}};
  receipt.postcondition_evidence = Json{{"kind", "semantic"}};
  receipt.retry_state = "first_execution";
  receipt.reasoning_route = routing::ReasoningRoute::cloud;
  receipt.content_model_provider_id = "provider-1";
  receipt.content_model_id = "model-1";
  receipt.router_model_id = "router-1";
  receipt.status = NativeReceiptStatus::unknown_outcome;
  receipt.failure_code = "executor_failed";
  receipt.failure_detail = "tab\there";
  return receipt;
}

NativeReceipt plain_receipt() {
  NativeReceipt receipt;
  receipt.receipt_id = "r";
  receipt.turn_id = "t";
  receipt.execution_id = "x";
  receipt.capability_id = "c";
  receipt.native_executor_id = "c.native.v1";
  receipt.resource_resolver_id = "c.resolver.v1";
  receipt.effect_digest = "e";
  receipt.decision_digest = "d";
  receipt.started_at_unix_ms = 1;
  receipt.finished_at_unix_ms = 2;
  receipt.retry_state = "first_execution";
  receipt.router_model_id = "m";
  return receipt;
}

// kPlainText with the member `key` given `value`, or removed when `value` is empty.
std::string plain_with(std::string_view key, std::string_view value) {
  Json json = *foundation::read_json(kPlainText);
  if (value.empty()) {
    json.erase(std::string(key));
  } else {
    json[std::string(key)] = *foundation::read_json(value);
  }
  return foundation::write_compact_json(json);
}

TEST(NativeReceiptTest, CompactTextKeepsDeclaredOrderAndLeavesOrNullsAbsentMembers) {
  EXPECT_EQ(write_receipt_compact(full_receipt()), kFullText);
  EXPECT_EQ(receipt_json(full_receipt()).size(), 25u);
  EXPECT_EQ(write_receipt_compact(plain_receipt()), kPlainText);
  EXPECT_EQ(receipt_json(plain_receipt()).size(), 21u);

  NativeReceipt bare = plain_receipt();
  bare.native_executor_id.reset();
  bare.resource_resolver_id.reset();
  const Json written = receipt_json(bare);
  EXPECT_EQ(written.size(), 19u);
  EXPECT_EQ(written.begin().key(), "schemaVersion");
  EXPECT_EQ(std::prev(written.end()).key(), "failureCode");
}

TEST(NativeReceiptTest, StoredDigestIsOverTheCompactText) {
  EXPECT_EQ(stored_receipt_digest(write_receipt_compact(full_receipt())), kFullTextDigest);
}

TEST(NativeReceiptTest, PrettyTextNestsOneStepPerLevelFromTheGivenDepth) {
  NativeReceipt receipt = plain_receipt();
  receipt.resolved_resource_summary = {"file:/a"};
  receipt.native_result = Json{{"list", Json::array({1, Json::object()})}};
  receipt.status = NativeReceiptStatus::cancelled;
  EXPECT_EQ(write_receipt_pretty(receipt, 2, 1),
            "{\n"
            "    \"schemaVersion\": 3,\n"
            "    \"receiptId\": \"r\",\n"
            "    \"turnId\": \"t\",\n"
            "    \"executionId\": \"x\",\n"
            "    \"capabilityId\": \"c\",\n"
            "    \"nativeExecutorId\": \"c.native.v1\",\n"
            "    \"resourceResolverId\": \"c.resolver.v1\",\n"
            "    \"effectDigest\": \"e\",\n"
            "    \"decisionDigest\": \"d\",\n"
            "    \"startedAtUnixMs\": 1,\n"
            "    \"finishedAtUnixMs\": 2,\n"
            "    \"resolvedResourceSummary\": [\n"
            "      \"file:/a\"\n"
            "    ],\n"
            "    \"destinationSummary\": [],\n"
            "    \"nativeResult\": {\n"
            "      \"list\": [\n"
            "        1,\n"
            "        {}\n"
            "      ]\n"
            "    },\n"
            "    \"postconditionEvidence\": null,\n"
            "    \"retryState\": \"first_execution\",\n"
            "    \"reasoningRoute\": \"local\",\n"
            "    \"contentModelId\": null,\n"
            "    \"routerModelId\": \"m\",\n"
            "    \"status\": \"cancelled\",\n"
            "    \"failureCode\": null\n"
            "  }");
  EXPECT_EQ(write_receipt_pretty(full_receipt(), 4, 0).substr(0, 25),
            "{\n    \"schemaVersion\": 3,");
  EXPECT_TRUE(
      write_receipt_pretty(full_receipt(), 4, 0).ends_with("\"failureDetail\": \"tab\\there\"\n}"));
}

TEST(NativeReceiptTest, EveryWriterReadsBackToAnEqualReceipt) {
  NativeReceipt empty_evidence = plain_receipt();
  empty_evidence.postcondition_evidence = Json::object();
  for (const NativeReceipt& receipt : {full_receipt(), plain_receipt(), empty_evidence}) {
    const std::string compact = write_receipt_compact(receipt);
    const std::string pretty = write_receipt_pretty(receipt, 2, 3);
    const std::vector<std::uint8_t> bytes(pretty.begin(), pretty.end());
    EXPECT_EQ(read_receipt_text(compact), receipt) << compact;
    EXPECT_EQ(read_receipt_text(pretty), receipt) << pretty;
    EXPECT_EQ(read_receipt_bytes(bytes), receipt) << pretty;
    EXPECT_EQ(read_receipt_value(receipt_json(receipt)), receipt) << compact;
  }

  // A JSON null held as a value is written as null and so reads back as absent.
  NativeReceipt held_null = plain_receipt();
  held_null.native_result = Json();
  EXPECT_EQ(read_receipt_text(write_receipt_compact(held_null)), plain_receipt());
}

TEST(NativeReceiptTest, EqualityComparesJsonMembersAsJsonValues) {
  NativeReceipt reordered = full_receipt();
  reordered.native_result = Json{{"count", 2.5}, {"opened", true}};
  EXPECT_EQ(reordered, full_receipt());

  NativeReceipt integer = plain_receipt();
  integer.native_result = Json{{"count", 1}};
  NativeReceipt floating = plain_receipt();
  floating.native_result = Json{{"count", 1.0}};
  EXPECT_NE(integer, floating);

  NativeReceipt other_route = full_receipt();
  other_route.reasoning_route = routing::ReasoningRoute::local;
  EXPECT_NE(other_route, full_receipt());
}

TEST(NativeReceiptTest, ReadingTreatsMissingAndNullOptionalsAlike) {
  const auto missing = read_receipt_text(plain_with("contentModelId", ""));
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_EQ(*missing, plain_receipt());
  EXPECT_EQ(write_receipt_compact(*missing), kPlainText);

  const auto empty_evidence = read_receipt_text(plain_with("postconditionEvidence", "{}"));
  ASSERT_TRUE(empty_evidence);
  EXPECT_EQ(empty_evidence->postcondition_evidence, Json::object());
  EXPECT_NE(write_receipt_compact(*empty_evidence).find(R"("postconditionEvidence":{})"),
            std::string::npos);

  const auto nulled = read_receipt_text(plain_with("expectationDigest", "null"));
  ASSERT_TRUE(nulled);
  EXPECT_FALSE(nulled->expectation_digest);
}

TEST(NativeReceiptTest, ReadingRefusals) {
  std::string renamed(kPlainText);
  renamed.replace(renamed.find("receiptId"), 1, "R");
  Json two_missing = *foundation::read_json(kPlainText);
  two_missing.erase("turnId");
  two_missing.erase("receiptId");
  const std::pair<std::string, std::string_view> cases[] = {
      {renamed, "missing field `receiptId`"},
      {foundation::write_compact_json(two_missing), "missing field `receiptId`"},
      {plain_with("destinationSummary", ""), "missing field `destinationSummary`"},
      {plain_with("status", R"("Success")"),
       "unknown variant `Success`, expected one of `success`, `partial`, `failed`, `cancelled`, "
       "`unknown_outcome`"},
      {plain_with("status", R"("canceled")"), ""},
      {plain_with("reasoningRoute", R"("Cloud")"), ""},
      {plain_with("schemaVersion", "70000"), "invalid value: integer `70000`, expected u16"},
      {plain_with("schemaVersion", "-1"), ""},
      {plain_with("schemaVersion", R"("3")"), ""},
      {plain_with("finishedAtUnixMs", "1.0"), ""},
      {plain_with("destinationSummary", "[1]"), ""},
      {plain_with("contentModelId", "7"), ""},
      {plain_with("turnId", "null"), ""},
      {std::string(kPlainText) + " x", ""},
      {std::string(kPlainText).insert(1, R"("turnId":"t",)"), ""},
      {"[]", ""},
  };
  for (const auto& [text, message] : cases) {
    const auto read = read_receipt_text(text);
    ASSERT_FALSE(read) << text;
    if (!message.empty()) {
      EXPECT_EQ(read.error().message, message) << text;
    }
  }
}

TEST(NativeReceiptTest, ReadingAcceptsUnknownKeysAnyVersionAndTrailingWhiteSpace) {
  const std::string accepted[] = {
      plain_with("extra", R"({"deep":[1,{"x":null}]})"),
      plain_with("schemaVersion", "1"),
      plain_with("status", R"("cancelled")"),
      plain_with("retryState", R"("anything")"),
      std::string(kPlainText) + " \n\t",
  };
  for (const std::string& text : accepted) {
    EXPECT_TRUE(read_receipt_text(text)) << text;
  }
}

TEST(NativeReceiptTest, ListFieldWritesOneObjectPerReceiptInOrder) {
  Json body = Json{{"turnId", "t"}};
  const std::vector<NativeReceipt> receipts = {full_receipt(), plain_receipt()};
  put_receipt_list(body, "nativeReceipts", receipts);
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(foundation::write_compact_json(body["nativeReceipts"]),
            "[" + std::string(kFullText) + "," + std::string(kPlainText) + "]");
  EXPECT_EQ(read_receipt_value(body["nativeReceipts"][1]), plain_receipt());
  put_receipt_list(body, "empty", {});
  EXPECT_EQ(body["empty"], Json::array());
}

}  // namespace
}  // namespace vask::execution::receipts
