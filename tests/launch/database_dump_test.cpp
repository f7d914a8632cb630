#include "launch/database_dump.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::launch {
namespace {

using foundation::Json;

// The digested text is every member but dumpDigest, compact, in declared order; the expected
// digests were computed with sha256sum over these exact bytes.
constexpr std::string_view kEmptyText =
    R"({"schemaVersion":3,"productVersion":"0.1.0","bundleIdentifier":"ai.pelmar.vask.ktq.zelk2",)"
    R"("databasePresent":false,"sourceBaseline":null,"dataSchemaVersion":null,"counts":{"projects":0,)"
    R"("chatSessions":0,"chatMessages":0,"chatAttachments":0,"agents":0,"completedTurns":0,)"
    R"("trustedFactSets":0,"acceptedTurnRoutes":0,"connections":0,"remoteConnections":0,)"
    R"("remoteOperations":0,"remoteChannelAccounts":0,"remoteChannelDestinations":0,)"
    R"("localMcpServers":0,"installedMods":0,"installedModPackages":0,"artifacts":0,"workflows":0,)"
    R"("workflowInstances":0,"workflowRoutines":0,"internalMemories":0,)"
    R"("forgottenInternalMemories":0,"mutations":0},"recentSessions":[],"recentFactSets":[],)"
    R"("recentMutations":[]})";
constexpr std::string_view kEmptyDigest =
    "f77ae3d8571aa01e9a2d7b6d674f7866b82067131cc955a2301c14c8d0124d25";

constexpr std::string_view kPopulatedText =
    R"({"schemaVersion":3,"productVersion":"0.1.0","bundleIdentifier":"ai.pelmar.vask.ktq.zelk2",)"
    R"("databasePresent":true,"sourceBaseline":"baseline-7","dataSchemaVersion":12,"counts":)"
    R"({"projects":2,"chatSessions":1,"chatMessages":7,"chatAttachments":0,"agents":0,)"
    R"("completedTurns":0,"trustedFactSets":1,"acceptedTurnRoutes":0,"connections":0,)"
    R"("remoteConnections":0,"remoteOperations":0,"remoteChannelAccounts":0,)"
    R"("remoteChannelDestinations":0,"localMcpServers":0,"installedMods":0,)"
    R"("installedModPackages":0,"artifacts":0,"workflows":0,"workflowInstances":0,)"
    R"("workflowRoutines":0,"internalMemories":0,"forgottenInternalMemories":0,"mutations":9},)"
    R"("recentSessions":[{"sessionDigest":"aa11","titleSource":"user","messageCount":7,)"
    R"("updatedAtMs":1700000000123}],"recentFactSets":[{"factSetDigest":"bb22","factCount":3,)"
    R"("valueTypeCounts":{"number":1,"text":2},"sourceKindCounts":{"Document":2,"web":1},)"
    R"("verificationCounts":{"verified":3},"promptSpanCount":4}],"recentMutations":)"
    R"([{"operationDigest":"cc33","operation":"create_project","entityKind":"project",)"
    R"("resultDigest":"dd44","committedAtMs":-5}]})";
constexpr std::string_view kPopulatedDigest =
    "ba385df36cdda939808cf4f86993a109da3e9e9b5845627d2ce512ab457e9040";

std::string text_without_digest(const DatabaseDiagnosticDump& dump) {
  Json json = foundation::write_json_value(dump);
  json.erase("dumpDigest");
  return foundation::write_compact_json(json);
}

TEST(DatabaseDumpTest, EmptyDatabaseSummaryHasPinnedTextAndDigest) {
  const DatabaseDiagnosticDump dump =
      finish_database_dump(false, std::nullopt, false, 41, {}, {}, {}, {});

  EXPECT_EQ(text_without_digest(dump), kEmptyText);
  EXPECT_EQ(dump.dump_digest, kEmptyDigest);
  EXPECT_EQ(foundation::write_json_value(dump).back(), Json(std::string(kEmptyDigest)))
      << "dumpDigest is the last member";
}

TEST(DatabaseDumpTest, PopulatedSummaryOrdersCountMapsAndHasPinnedDigest) {
  DatabaseRecordCounts counts;
  counts.projects = 2;
  counts.chat_sessions = 1;
  counts.chat_messages = 7;
  counts.trusted_fact_sets = 1;
  counts.mutations = 9;
  SanitizedFactSetSummary fact_set;
  fact_set.fact_set_digest = "bb22";
  fact_set.fact_count = 3;
  fact_set.value_type_counts = {{"text", 2}, {"number", 1}};
  fact_set.source_kind_counts = {{"web", 1}, {"Document", 2}};
  fact_set.verification_counts = {{"verified", 3}};
  fact_set.prompt_span_count = 4;

  const DatabaseDiagnosticDump dump = finish_database_dump(
      true, "baseline-7", true, 12, counts, {{"aa11", "user", 7, 1700000000123}}, {fact_set},
      {{"cc33", "create_project", "project", "dd44", -5}});

  EXPECT_EQ(text_without_digest(dump), kPopulatedText);
  EXPECT_EQ(dump.dump_digest, kPopulatedDigest);
}

TEST(DatabaseDumpTest, SchemaVersionIsKeptOnlyWhenKnown) {
  EXPECT_EQ(finish_database_dump(true, std::nullopt, true, 0, {}, {}, {}, {}).data_schema_version,
            std::optional<std::uint16_t>(0));
  EXPECT_EQ(finish_database_dump(true, std::nullopt, false, 7, {}, {}, {}, {}).data_schema_version,
            std::nullopt);
}

}  // namespace
}  // namespace vask::launch
