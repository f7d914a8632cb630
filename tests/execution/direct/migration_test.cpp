#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "execution/direct/direct_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::direct {
namespace {

using idempotency::EffectJournalState;
using receipts::NativeReceiptStatus;
using namespace testing;

// Verifies like FakeVerifier. States its expectations with `stated_expected` when given (else
// the default ones) and restates legacy receipts under `restated_expected`, or not at all.
class LegacyVerifier final : public postconditions::PostconditionVerifier {
 public:
  explicit LegacyVerifier(std::optional<foundation::Json> restated_expected,
                          std::optional<foundation::Json> stated_expected = std::nullopt)
      : restated_expected_(std::move(restated_expected)),
        stated_expected_(std::move(stated_expected)) {}

  std::string_view verifier_id() const override { return id_; }

  postconditions::PostconditionResult<postconditions::PostconditionExpectationSet> expectations(
      std::span<const routing::SemanticPostcondition> required_checks,
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override {
    if (!stated_expected_) {
      return PostconditionVerifier::expectations(required_checks, effect, arguments);
    }
    return postconditions::PostconditionExpectationSet::make(
        id_, effect.capability_id, {required_checks.begin(), required_checks.end()},
        *stated_expected_);
  }

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments&,
      const foundation::Json& native_result) const override {
    return postconditions::PostconditionEvidence{
        id_, true, foundation::Json::object({{"result", native_result}})};
  }

  postconditions::PostconditionResult<std::optional<postconditions::LegacyReceiptRebinding>>
  normalize_legacy_verified_receipt(const postconditions::PostconditionExpectationSet& current,
                                    const effects::EffectDescriptorV0&,
                                    const arguments::ResolvedExecutionArguments&,
                                    const receipts::NativeReceipt& receipt) const override {
    if (!restated_expected_) return std::nullopt;
    auto restated = postconditions::PostconditionExpectationSet::make(
        current.verifier_id, current.capability_id, current.required_checks, *restated_expected_);
    if (!restated) return std::unexpected(restated.error());
    return postconditions::LegacyReceiptRebinding{std::move(*restated),
                                                  receipt.native_result.value_or(nullptr)};
  }

 private:
  std::string id_ = kCapability + ".postcondition.v1";
  std::optional<foundation::Json> restated_expected_;
  std::optional<foundation::Json> stated_expected_;
};

const foundation::Json kLegacyExpected = foundation::Json::object({{"operation", "create_note"}});

// A verified receipt as an earlier version wrote it: schema 2, bound to the plain effect digest,
// without expectation or evidence digests.
receipts::NativeReceipt legacy_receipt(const NoteCall& call) {
  receipts::NativeReceipt receipt;
  receipt.schema_version = 2;
  receipt.receipt_id = "receipt-0123456789abcdef01234567";
  receipt.turn_id = "turn-1";
  receipt.execution_id = "exec-legacy";
  receipt.capability_id = kCapability;
  receipt.effect_digest = call.effect.digest().value();
  receipt.decision_digest = std::string(64, 'd');
  receipt.native_result = foundation::Json::object({{"noteId", "note-1"}});
  receipt.retry_state = "first_execution";
  receipt.router_model_id = "router";
  return receipt;
}

void write_legacy_record(const std::filesystem::path& root, const receipts::NativeReceipt& receipt,
                         const std::string& key) {
  idempotency::EffectJournalRecords records;
  records[key] = {receipt.effect_digest, std::nullopt, key, EffectJournalState::verified, receipt};
  ASSERT_TRUE(idempotency::persist(idempotency::effect_journal_path(root), records));
}

TEST(MigrationTest, LegacyVerifiedReceiptIsReboundToTheCurrentDigests) {
  test_support::TempDir root;
  const NoteCall call = note_call();
  write_legacy_record(root.path(), legacy_receipt(call), call.effect.idempotency_key);
  auto executor = std::make_shared<FakeExecutor>();
  DirectExecution direct =
      note_registry(root.path(), executor, std::make_shared<LegacyVerifier>(kLegacyExpected));

  auto migrated = run(direct, call);
  ASSERT_TRUE(migrated) << migrated.error().message();
  EXPECT_TRUE(migrated->replayed);
  EXPECT_EQ(migrated->receipt.status, NativeReceiptStatus::success);
  EXPECT_EQ(migrated->receipt.retry_state, "verified_schema_migration");
  EXPECT_TRUE(migrated->receipt.execution_id.starts_with("migrate-"));
  EXPECT_EQ(migrated->native_result, foundation::Json::object({{"noteId", "note-1"}}));
  auto binding = direct.receipt_binding(call.effect, call.arguments, {});
  ASSERT_TRUE(binding);
  const auto record = stored_record(root.path(), call.effect.idempotency_key);
  EXPECT_EQ(record.effect_digest, binding->semantic_binding_digest);
  EXPECT_EQ(record.expectation_digest, binding->expectation_digest);
  EXPECT_EQ(record.receipt, migrated->receipt);

  auto replay = run(direct, call);
  ASSERT_TRUE(replay) << replay.error().message();
  EXPECT_EQ(replay->receipt, migrated->receipt);
  EXPECT_EQ(executor->executions(), 0);
}

// A current-schema receipt verified under an earlier `expected` shape is rebound when the
// verifier restates exactly that shape; restating another shape is a conflict.
TEST(MigrationTest, ReceiptOfAnEarlierExpectationShapeIsReboundOnlyToThatShape) {
  const foundation::Json other_shape = foundation::Json::object({{"operation", "append_note"}});
  const struct {
    const char* name;
    foundation::Json restated_expected;
    bool migrates;
  } cases[] = {
      {"same shape", kLegacyExpected, true},
      {"other shape", other_shape, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir root;
    const NoteCall call = note_call();
    auto executor = std::make_shared<FakeExecutor>();
    {
      DirectExecution earlier = note_registry(
          root.path(), executor, std::make_shared<LegacyVerifier>(std::nullopt, kLegacyExpected));
      ASSERT_TRUE(run(earlier, call));
    }
    const std::string before = journal_sha256(root.path());
    DirectExecution direct =
        note_registry(root.path(), executor, std::make_shared<LegacyVerifier>(c.restated_expected));

    auto result = run(direct, call);
    EXPECT_EQ(executor->executions(), 1);
    if (!c.migrates) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, DirectExecutionErrorKind::idempotency_conflict);
      EXPECT_EQ(journal_sha256(root.path()), before);
      continue;
    }
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->receipt.retry_state, "verified_schema_migration");
    auto binding = direct.receipt_binding(call.effect, call.arguments, {});
    ASSERT_TRUE(binding);
    EXPECT_EQ(stored_record(root.path(), call.effect.idempotency_key).effect_digest,
              binding->semantic_binding_digest);
  }
}

TEST(MigrationTest, UnexplainedMismatchIsAConflict) {
  const NoteCall call = note_call();
  receipts::NativeReceipt with_evidence = legacy_receipt(call);
  with_evidence.evidence_digest = std::string(64, 'e');
  // The current default expectations: restating them unchanged explains nothing.
  const foundation::Json current_expected =
      foundation::Json::object({{"operation", "create_note"},
                                {"resolvedArgumentsSha256", call.effect.resolved_argument_digest}});
  const struct {
    const char* name;
    receipts::NativeReceipt receipt;
    std::optional<foundation::Json> restated_expected;
  } cases[] = {
      {"verifier cannot restate", legacy_receipt(call), std::nullopt},
      {"schema 2 with an evidence digest", with_evidence, kLegacyExpected},
      {"restated set equals the current one", legacy_receipt(call), current_expected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir root;
    write_legacy_record(root.path(), c.receipt, call.effect.idempotency_key);
    const std::string before = journal_sha256(root.path());
    auto executor = std::make_shared<FakeExecutor>();
    DirectExecution direct =
        note_registry(root.path(), executor, std::make_shared<LegacyVerifier>(c.restated_expected));
    auto result = run(direct, call);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DirectExecutionErrorKind::idempotency_conflict);
    EXPECT_EQ(journal_sha256(root.path()), before);
    EXPECT_EQ(executor->executions(), 0);
  }
}

}  // namespace
}  // namespace vask::execution::direct
