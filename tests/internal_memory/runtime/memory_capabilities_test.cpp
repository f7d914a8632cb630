// The memory capabilities through the direct registry over an isolated store and journal:
// remember, read and forget verified and receipted exactly once per key, replays, the journal kept
// free of memory text, and a verifier that catches a row changed behind its back.
#include "internal_memory/runtime/memory_capabilities.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/store/memory_store/memory_fixture.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "internal_memory/runtime/memory_resolution.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::internal_memory::runtime {
namespace {

using foundation::Json;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MemoryDescriptorsTest, SchemasEqualTheIndependentlyWrittenOnes) {
  const std::string golden =
      read_file(std::filesystem::path(VASK_MEMORY_GOLDEN_DIR) / "memory_schemas.json");
  Json written = Json::array();
  std::vector<std::string> ids;
  for (const routing::CapabilityDescriptor& made : descriptors()) {
    ids.push_back(made.capability_id);
    EXPECT_EQ(made.input_schema, made.downstream_model_schema);
    written.push_back(Json::array({made.input_schema, made.output_schema}));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"memory.internal.read", "memory.internal.remember",
                                           "memory.internal.forget"}));
  EXPECT_EQ(foundation::write_compact_json(written), golden);
}

class MemoryCapabilitiesTest : public data::store::memory_test::MemoryStoreTest {
 protected:
  void SetUp() override {
    MemoryStoreTest::SetUp();
    journal_path_ = execution::idempotency::effect_journal_path(folder_.path());
    auto journal = execution::idempotency::DurableEffectJournal::open(journal_path_);
    ASSERT_TRUE(journal);
    auto registry = execution::direct::DirectExecution::create("vask-zelk2-core-capabilities-v1",
                                                               std::move(*journal));
    ASSERT_TRUE(registry);
    registry_.emplace(std::move(*registry));
    ASSERT_TRUE(register_internal_memory_capabilities(*registry_, store()));
  }

  ResolvedMemoryEffect resolve(std::string_view capability, const std::string& arguments,
                               const std::string& key) {
    auto context = MemoryEffectContext::create("turn_1", "chat_1", "goal_1", "action_" + key, key,
                                               std::nullopt, false);
    EXPECT_TRUE(context.has_value());
    auto resolved = resolve_internal_memory_capability(store(), *context, capability,
                                                       foundation::read_json(arguments).value());
    EXPECT_TRUE(resolved.has_value()) << resolved.error().diagnostic;
    return std::move(*resolved);
  }

  execution::direct::ExecutionResult run(const ResolvedMemoryEffect& resolved) {
    routing::TurnExecutionContext context;
    context.decision = routing::testing::valid_decision();
    auto executed = registry_->execute(routing::testing::valid_snapshot(), context,
                                       resolved.effect, resolved.arguments);
    EXPECT_TRUE(executed.has_value()) << executed.error().message();
    return std::move(*executed);
  }

  execution::direct::ExecutionResult remember(const std::string& content, const std::string& key) {
    return run(resolve(kMemoryRememberCapabilityId,
                       R"({"content":")" + content + R"(","scope":"global"})", key));
  }

  test_support::TempDir folder_;
  std::filesystem::path journal_path_;
  std::optional<execution::direct::DirectExecution> registry_;
};

TEST_F(MemoryCapabilitiesTest, RememberIsVerifiedOncePerKeyAndDeduplicatesContent) {
  const auto first = remember("I prefer metric units", "key-a");
  ASSERT_EQ(first.receipt.status, execution::receipts::NativeReceiptStatus::success);
  auto result = foundation::read_json_value<data::MemoryRememberResult>(*first.native_result);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->created);
  EXPECT_EQ(result->record.record_id, data::store::remembered_memory_id("key-a"));

  const auto replayed = remember("I prefer metric units", "key-a");
  EXPECT_TRUE(replayed.replayed);
  EXPECT_EQ(count("1"), 1);

  const auto other_key = remember("I prefer metric units", "key-b");
  ASSERT_EQ(other_key.receipt.status, execution::receipts::NativeReceiptStatus::success);
  auto again = foundation::read_json_value<data::MemoryRememberResult>(*other_key.native_result);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->created);
  EXPECT_EQ(again->record.record_id, result->record.record_id);
  EXPECT_EQ(count("1"), 1);
}

TEST_F(MemoryCapabilitiesTest, ForgetErasesAndRepeatsUnderItsKeyOnly) {
  const auto remembered = remember("My locker code is 4471", "key-r");
  const std::string id = remembered.native_result->at("record").at("recordId").get<std::string>();
  const std::string arguments = R"({"recordId":")" + id + R"("})";
  const auto forgotten = run(resolve(kMemoryForgetCapabilityId, arguments, "forget-a"));
  ASSERT_EQ(forgotten.receipt.status, execution::receipts::NativeReceiptStatus::success);
  EXPECT_EQ(forgotten.native_result->at("contentDigest"), foundation::sha256_hex("[erased]"));
  EXPECT_EQ(count("content = '[erased]' AND forgotten_at_ms IS NOT NULL"), 1);

  // The same key replays the verified effect with the first forgotten time.
  const auto again = run(resolve(kMemoryForgetCapabilityId, arguments, "forget-a"));
  EXPECT_EQ(again.native_result->at("forgottenAtMs"), forgotten.native_result->at("forgottenAtMs"));

  auto context = MemoryEffectContext::create("turn_1", "chat_1", "goal_1", "action_b", "forget-b",
                                             std::nullopt, false);
  auto other = resolve_internal_memory_capability(store(), *context, kMemoryForgetCapabilityId,
                                                  foundation::read_json(arguments).value());
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().code, "memory_already_forgotten");
}

TEST_F(MemoryCapabilitiesTest, TheJournalHoldsNoMemoryText) {
  remember("The spare key hides under the blue pot", "key-j");
  const auto read = run(resolve(kMemoryReadCapabilityId,
                                R"({"query":"spare","scope":"global","limit":10})", "read-j"));
  ASSERT_EQ(read.receipt.status, execution::receipts::NativeReceiptStatus::success);
  EXPECT_EQ(read.native_result->at("records").size(), 1u);
  const std::string journal = read_file(journal_path_);
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.find("blue pot"), std::string::npos);
  EXPECT_EQ(journal.find("spare"), std::string::npos);
}

TEST_F(MemoryCapabilitiesTest, VerifyAnswersFalseWhenTheRowChangedBehindIt) {
  const auto resolved = resolve(kMemoryRememberCapabilityId,
                                R"({"content":"Dentist on Friday","scope":"global"})", "key-v");
  const InternalMemoryRuntime runtime(store());
  auto result = runtime.execute(resolved.effect, resolved.arguments);
  ASSERT_TRUE(result.has_value());
  auto verified = runtime.verify(resolved.effect, resolved.arguments, *result);
  ASSERT_TRUE(verified.has_value());
  EXPECT_TRUE(verified->verified);
  EXPECT_EQ(verified->observed.at("active"), true);

  exec("UPDATE internal_memory_records SET content = 'Dentist on Monday'");
  auto changed = runtime.verify(resolved.effect, resolved.arguments, *result);
  ASSERT_TRUE(changed.has_value());
  EXPECT_FALSE(changed->verified);

  auto unreadable = runtime.verify(resolved.effect, resolved.arguments, Json::object());
  EXPECT_FALSE(unreadable.has_value());
}

TEST(MemoryRuntimeTest, ReceiptsKeepIdsDigestsAndCountsOnly) {
  const InternalMemoryRuntime runtime(std::nullopt);
  const std::string digest(64, 'd');
  const Json record = {{"recordId", "memory_1"}, {"scope", "global"}, {"projectId", nullptr},
                       {"content", "secret text"}, {"contentDigest", digest},
                       {"sourceSessionId", "s"}, {"sourceTurnId", "turn_1"},
                       {"sourceGoalId", "g"}, {"createdAtMs", 5}, {"forgottenAtMs", nullptr}};
  struct Case {
    Json result;
    std::string receipt;
  };
  const std::vector<Case> cases = {
      {{{"records", Json::array()}, {"resultDigest", digest}},
       R"({"recordCount":0,"resultDigest":")" + digest + R"("})"},
      {{{"records", Json::array({record})}, {"resultDigest", digest}},
       R"({"recordCount":1,"resultDigest":")" + digest + R"("})"},
      {{{"record", record}, {"created", true}},
       R"({"recordId":"memory_1","contentDigest":")" + digest + R"(","created":true})"},
      {{{"recordId", "memory_1"}, {"contentDigest", digest}, {"forgottenAtMs", -3}},
       R"({"recordId":"memory_1","contentDigest":")" + digest + R"(","forgottenAtMs":-3})"},
      {{{"note", "secret text"}}, "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foundation::write_compact_json(runtime.receipt_result(c.result)), c.receipt);
  }
}

TEST(MemoryRuntimeTest, WithoutAStoreEveryCallFailsDefinitely) {
  const InternalMemoryRuntime runtime(std::nullopt);
  execution::arguments::ResolvedExecutionArguments arguments;
  arguments.value = foundation::read_json(R"({"kind":"read","scope":"global","project_id":null,)"
                                          R"("query":"","limit":10})")
                        .value();
  auto executed = runtime.execute({}, arguments);
  ASSERT_FALSE(executed.has_value());
  EXPECT_EQ(executed.error().code, "data_store_not_open");
  EXPECT_FALSE(executed.error().outcome_unknown);
  EXPECT_FALSE(runtime.verify({}, arguments, Json::object()).has_value());
}

}  // namespace
}  // namespace vask::internal_memory::runtime
