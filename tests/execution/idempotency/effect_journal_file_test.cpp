#include "execution/idempotency/effect_journal_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "execution/idempotency/journal_fixture.hpp"

namespace vask::execution::idempotency {
namespace {

using test::failed_receipt;
using test::journal_record;

// Written by hand from the file layout: two spaces a level, the receipt at the record's depth.
constexpr std::string_view kGoldenText = R"({
  "schemaVersion": 2,
  "records": {
    "a/action-0": {
      "effectDigest": "e0",
      "idempotencyKey": "a/action-0",
      "state": "reserved",
      "receipt": null
    },
    "b/action-1": {
      "effectDigest": "e1",
      "expectationDigest": "x1",
      "idempotencyKey": "b/action-1",
      "state": "failed",
      "receipt": {
        "schemaVersion": 3,
        "receiptId": "receipt-1",
        "turnId": "turn-1",
        "executionId": "exec-1",
        "capabilityId": "test.cap",
        "effectDigest": "e1",
        "decisionDigest": "d1",
        "startedAtUnixMs": 5,
        "finishedAtUnixMs": 7,
        "resolvedResourceSummary": [],
        "destinationSummary": [
          "note:1"
        ],
        "nativeResult": null,
        "postconditionEvidence": null,
        "retryState": "executor_failed",
        "reasoningRoute": "local",
        "contentModelId": null,
        "routerModelId": "router-1",
        "status": "failed",
        "failureCode": "boom",
        "failureDetail": "said \"no\""
      }
    }
  }
}
)";

EffectJournalRecords golden_records() {
  EffectJournalRecords records;
  records["b/action-1"] =
      journal_record("b/action-1", "e1", "x1", EffectJournalState::failed, failed_receipt());
  records["a/action-0"] =
      journal_record("a/action-0", "e0", std::nullopt, EffectJournalState::reserved, std::nullopt);
  return records;
}

TEST(EffectJournalFile, WritesTheExactText) {
  EXPECT_EQ(write_journal_text(golden_records()), kGoldenText);
  EXPECT_EQ(write_journal_text({}), "{\n  \"schemaVersion\": 2,\n  \"records\": {}\n}\n");
}

TEST(EffectJournalFile, ReadsBackWhatItWrites) {
  JournalResult<EffectJournalRecords> read = read_journal_text(kGoldenText);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, golden_records());
}

TEST(EffectJournalFile, PathIsUnderTheExecutionFolder) {
  EXPECT_EQ(effect_journal_path("/data"), "/data/execution/effect-journal-v1.json");
}

TEST(EffectJournalFile, ReadsVersionOneUnknownMembersAndNullOptionals) {
  JournalResult<EffectJournalRecords> read = read_journal_text(
      R"({"extra":[1],"schemaVersion":1,"records":{"k":{"effectDigest":"e","idempotencyKey":"k",)"
      R"("state":"unknown_outcome","expectationDigest":null,"receipt":null,"note":{}}}})");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, (EffectJournalRecords{
                       {"k", journal_record("k", "e", std::nullopt,
                                            EffectJournalState::unknown_outcome, std::nullopt)}}));
}

TEST(EffectJournalFile, RepeatedKeyInRecordsKeepsTheLastRecord) {
  JournalResult<EffectJournalRecords> read =
      read_journal_text(R"({"schemaVersion":2,"records":{)"
                        R"("k":{"effectDigest":"first","idempotencyKey":"k","state":"reserved"},)"
                        R"("k":{"effectDigest":"last","idempotencyKey":"k","state":"failed"}}})");
  ASSERT_TRUE(read) << read.error().message();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ(read->at("k").effect_digest, "last");
  EXPECT_EQ(read->at("k").state, EffectJournalState::failed);
}

struct MalformedCase {
  std::string_view name;
  std::string_view text;
  EffectJournalErrorKind kind;
  std::string_view message;
};

const std::vector<MalformedCase>& malformed_cases() {
  static const std::vector<MalformedCase> cases = {
      {"empty", "", EffectJournalErrorKind::decode, "effect journal could not be decoded: "},
      {"version 3", R"({"schemaVersion":3,"records":{}})",
       EffectJournalErrorKind::unsupported_schema, "effect journal schema 3 is unsupported"},
      {"version 0", R"({"schemaVersion":0,"records":{}})",
       EffectJournalErrorKind::unsupported_schema, "effect journal schema 0 is unsupported"},
      {"no records", R"({"schemaVersion":2})", EffectJournalErrorKind::decode,
       "effect journal could not be decoded: missing field `records`"},
      {"records not a map", R"({"schemaVersion":2,"records":[]})", EffectJournalErrorKind::decode,
       "effect journal could not be decoded: invalid type: sequence, expected a map"},
      {"record without state",
       R"({"schemaVersion":2,"records":{"k":{"effectDigest":"e","idempotencyKey":"k"}}})",
       EffectJournalErrorKind::decode,
       "effect journal could not be decoded: missing field `state`"},
      {"unknown state",
       R"({"schemaVersion":2,"records":{"k":{"effectDigest":"e","idempotencyKey":"k",)"
       R"("state":"done"}}})",
       EffectJournalErrorKind::decode,
       "effect journal could not be decoded: unknown variant `done`"},
      {"text after the object", R"({"schemaVersion":2,"records":{}} x)",
       EffectJournalErrorKind::decode, "effect journal could not be decoded: "},
  };
  return cases;
}

// The records read_journal_stream hands over, kept as open() keeps them (the last of a key wins).
JournalResult<EffectJournalRecords> read_streamed(std::string_view text) {
  std::istringstream in{std::string(text)};
  EffectJournalRecords records;
  JournalStatus read = read_journal_stream(in, [&](std::string key, EffectJournalRecord record) {
    records.insert_or_assign(std::move(key), std::move(record));
  });
  if (!read) return std::unexpected(read.error());
  return records;
}

template <typename Reader>
void expect_malformed_refused(Reader read_text) {
  for (const MalformedCase& c : malformed_cases()) {
    JournalResult<EffectJournalRecords> read = read_text(c.text);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, c.kind) << c.name;
    EXPECT_TRUE(read.error().message().starts_with(c.message))
        << c.name << ": " << read.error().message();
  }
}

TEST(EffectJournalFile, RefusesMalformedFiles) { expect_malformed_refused(read_journal_text); }

TEST(EffectJournalFile, ReadingRecordByRecordAgreesWithReadingWhole) {
  EXPECT_EQ(read_streamed(kGoldenText), golden_records());
  const std::string repeated =
      R"({"schemaVersion":1,"extra":{"a":[1,{"b":null}]},"records":{)"
      R"("k":{"effectDigest":"first","idempotencyKey":"k","state":"reserved"},)"
      R"("k":{"effectDigest":"last","idempotencyKey":"k","state":"failed","note":[true]}}})";
  EXPECT_EQ(read_streamed(repeated), read_journal_text(repeated));

  expect_malformed_refused(read_streamed);
  // The parser's own message could quote the file; only the position is given.
  JournalResult<EffectJournalRecords> broken =
      read_streamed(R"({"schemaVersion":2,"records":{"k":secret}})");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(),
            "effect journal could not be decoded: invalid JSON at byte 35");
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(read_streamed(deep).error().message(),
            "effect journal could not be decoded: nesting deeper than 128");
}

}  // namespace
}  // namespace vask::execution::idempotency
