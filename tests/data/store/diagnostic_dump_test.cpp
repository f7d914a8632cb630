#include "data/store/diagnostic_dump.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/store/profile/profile_store.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "mutation_fixture.hpp"

namespace vask::data::store {
namespace {

using testing::MutationStoreTest;

const std::string kDigest64(64, 'd');

// Eleven titled chats, updated at 1000..11000 ms, the newest with no messages; messages in the
// others; two remembered and one forgotten memory; one saved profile with a name.
class DiagnosticDumpTest : public MutationStoreTest {
 protected:
  void SetUp() override {
    MutationStoreTest::SetUp();
    for (int i = 1; i <= 11; ++i) {
      const std::string id = session_id(i);
      exec(("INSERT INTO chat_sessions(session_id,title_source,custom_name,title,created_at_ms,"
            "updated_at_ms) VALUES('" +
            id + "','user',1,'Private Title " + std::to_string(i) + "',0," +
            std::to_string(i * 1000) + ")")
               .c_str());
      for (int m = 0; m < (i == 11 ? 0 : i % 3 + 1); ++m) {
        exec(("INSERT INTO chat_messages(message_id,session_id,role,content,content_digest,"
              "created_at_ms) VALUES('message_" +
              std::to_string(i) + "_" + std::to_string(m) + "','" + id +
              "','user','Hidden message text','" + kDigest64 + "',0)")
                 .c_str());
      }
    }
    const std::string memory =
        "INSERT INTO internal_memory_records(record_id,scope,content,content_digest,"
        "source_session_id,source_turn_id,source_goal_id,created_at_ms,forgotten_at_ms,"
        "forgotten_source_turn_id,forgotten_source_goal_id,forgotten_idempotency_key) VALUES";
    exec((memory + "('memory_1','global','remember a','" + std::string(64, 'a') +
          "','s','turn_1','g',0,NULL,NULL,NULL,NULL)")
             .c_str());
    exec((memory + "('memory_2','global','remember b','" + std::string(64, 'b') +
          "','s','turn_1','g',0,NULL,NULL,NULL,NULL)")
             .c_str());
    exec((memory + "('memory_3','global','forget c','" + std::string(64, 'c') +
          "','s','turn_1','g',0,5,'turn_2','g','k')")
             .c_str());
    SaveProfileSettingsRequest request;
    request.operation_id = "op-dump-profile";
    request.locale_id = "en-US";
    request.display_name = "Perpetua Nightingale";
    auto saved = save_profile_settings(store(), request);
    ASSERT_TRUE(saved.has_value()) << saved.error().text();
    profile_result_digest_ = saved->receipt.result_digest;
  }

  static std::string session_id(int i) { return "chat_session_" + std::to_string(100 + i); }

  void add_fact_set() {
    exec(("PRAGMA foreign_keys=OFF; INSERT INTO trusted_fact_sets(fact_set_id,session_id,"
          "origin_turn_id,fact_set_json,fact_set_digest,created_at_ms) VALUES('factset_1','" +
          session_id(1) + "','turn_9','{\"facts\":[]}','" + kDigest64 +
          "',7); PRAGMA foreign_keys=ON")
             .c_str());
  }

  std::string profile_result_digest_;
};

TEST_F(DiagnosticDumpTest, SummaryCountsAndDigestsWithoutContent) {
  auto dump = sanitized_diagnostic_dump(store(), nullptr);
  ASSERT_TRUE(dump.has_value()) << dump.error().text();

  EXPECT_TRUE(dump->database_present);
  EXPECT_EQ(dump->data_schema_version, 1);
  ASSERT_TRUE(dump->source_baseline.has_value());
  EXPECT_EQ(dump->source_baseline, scalar("SELECT source_baseline FROM zelk2_schema"));
  EXPECT_EQ(dump->counts.chat_sessions, 11u);
  EXPECT_EQ(dump->counts.chat_messages, 20u);
  EXPECT_EQ(dump->counts.internal_memories, 2u);
  EXPECT_EQ(dump->counts.forgotten_internal_memories, 1u);
  EXPECT_EQ(dump->counts.mutations, 1u);
  EXPECT_EQ(dump->counts.agents, 1u);  // the built-in assistant
  EXPECT_EQ(dump->counts.projects, 0u);

  ASSERT_EQ(dump->recent_sessions.size(), 10u);
  EXPECT_EQ(
      dump->recent_sessions[0],
      (launch::SanitizedSessionSummary{foundation::sha256_hex(session_id(11)), "user", 0, 11000}));
  EXPECT_EQ(
      dump->recent_sessions[1],
      (launch::SanitizedSessionSummary{foundation::sha256_hex(session_id(10)), "user", 2, 10000}));
  EXPECT_EQ(dump->recent_sessions[9].updated_at_ms, 2000);
  EXPECT_TRUE(dump->recent_fact_sets.empty());

  ASSERT_EQ(dump->recent_mutations.size(), 1u);
  EXPECT_EQ(dump->recent_mutations[0].operation_digest, foundation::sha256_hex("op-dump-profile"));
  EXPECT_EQ(dump->recent_mutations[0].operation, "profile_settings.save");
  EXPECT_EQ(dump->recent_mutations[0].entity_kind, "profile_settings");
  EXPECT_EQ(dump->recent_mutations[0].result_digest, profile_result_digest_);

  const std::string text = foundation::write_compact_json(foundation::write_json_value(*dump));
  for (const std::string& secret :
       {std::string("Private Title"), std::string("Hidden message"), std::string("chat_session_"),
        std::string("message_"), std::string("op-dump-profile"), std::string("Perpetua"),
        std::string("remember"), std::string("\"profile\"")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }

  auto second = sanitized_diagnostic_dump(store(), nullptr);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->dump_digest, dump->dump_digest);
}

TEST_F(DiagnosticDumpTest, FactSetsGoThroughTheSummarizerWhoseErrorEndsTheDump) {
  add_fact_set();
  auto without = sanitized_diagnostic_dump(store(), nullptr);
  ASSERT_FALSE(without.has_value());
  EXPECT_EQ(without.error().code, kDataStorageFailed);

  const NativeDataError tampered = NativeDataError::make(
      "data_invalid_trusted_facts", "trusted fact set digest failed diagnostic reopening");
  auto refused = sanitized_diagnostic_dump(
      store(),
      [&](std::string_view,
          std::string_view) -> std::expected<launch::SanitizedFactSetSummary, NativeDataError> {
        return std::unexpected(tampered);
      });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), tampered);

  std::vector<std::string> seen;
  auto summarised = sanitized_diagnostic_dump(
      store(),
      [&](std::string_view json, std::string_view digest)
          -> std::expected<launch::SanitizedFactSetSummary, NativeDataError> {
        seen.push_back(std::string(json) + "|" + std::string(digest));
        launch::SanitizedFactSetSummary summary;
        summary.fact_set_digest = std::string(digest);
        return summary;
      });
  ASSERT_TRUE(summarised.has_value()) << summarised.error().text();
  EXPECT_EQ(seen, std::vector<std::string>{"{\"facts\":[]}|" + kDigest64});
  ASSERT_EQ(summarised->recent_fact_sets.size(), 1u);
  EXPECT_EQ(summarised->counts.trusted_fact_sets, 1u);
}

TEST_F(DiagnosticDumpTest, MissingSchemaRowOrTableFailsTheWholeDump) {
  exec("DELETE FROM zelk2_schema");
  auto no_schema = sanitized_diagnostic_dump(store(), nullptr);
  ASSERT_FALSE(no_schema.has_value());
  EXPECT_EQ(no_schema.error().code, kDataStorageFailed);
}

TEST_F(DiagnosticDumpTest, MissingCountedTableFailsTheWholeDump) {
  exec("PRAGMA foreign_keys=OFF; DROP TABLE workflow_routines; PRAGMA foreign_keys=ON");
  auto dump = sanitized_diagnostic_dump(store(), nullptr);
  ASSERT_FALSE(dump.has_value());
  EXPECT_EQ(dump.error().code, kDataStorageFailed);
  EXPECT_NE(dump.error().diagnostic.find("workflow_routines"), std::string::npos);
}

}  // namespace
}  // namespace vask::data::store
