#include <gtest/gtest.h>

#include <memory>

#include "execution/direct/direct_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::direct {
namespace {

using namespace testing;

class RegistryTest : public ::testing::Test {
 protected:
  test_support::TempDir root;
  DirectExecution direct =
      DirectExecution::create(
          "vask-zelk2-core-capabilities-v1",
          idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(root.path()))
              .value())
          .value();
  std::shared_ptr<FakeExecutor> executor = std::make_shared<FakeExecutor>();
  std::shared_ptr<FakeVerifier> verifier = std::make_shared<FakeVerifier>();
};

TEST_F(RegistryTest, ComponentsMustCarryTheDescriptorsIds) {
  const struct {
    std::shared_ptr<FakeExecutor> executor;
    std::shared_ptr<FakeVerifier> verifier;
    const char* message;
  } cases[] = {
      {std::make_shared<FakeExecutor>(kCapability + ".native.v2"), verifier,
       "executor does not match the capability descriptor"},
      {executor, std::make_shared<FakeVerifier>(kCapability + ".postcondition.v2"),
       "postcondition verifier does not match the capability descriptor"},
  };
  for (const auto& c : cases) {
    auto registered = direct.register_capability(note_descriptor(), c.executor, c.verifier);
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().message(), c.message);
    EXPECT_EQ(direct.manifest().get(kCapability), nullptr);
    EXPECT_FALSE(direct.runtime_binding_ready(kCapability, kCapability + ".native.v1"));
  }
}

TEST_F(RegistryTest, SecondRegistrationOfAnIdIsRefusedAndTheFirstRuntimeStays) {
  ASSERT_TRUE(direct.register_capability(note_descriptor(), executor, verifier));
  auto other = std::make_shared<FakeExecutor>();
  auto again = direct.register_capability(note_descriptor(), other, verifier);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, DirectExecutionErrorKind::capability_manifest);
  ASSERT_TRUE(again.error().manifest_error);
  EXPECT_EQ(again.error().manifest_error->code, "capability_duplicate");
  EXPECT_EQ(again.error().message(),
            "capability manifest is invalid: " + again.error().manifest_error->message);

  ASSERT_TRUE(run(direct, note_call()));
  EXPECT_EQ(executor->executions(), 1);
  EXPECT_EQ(other->executions(), 0);
}

TEST_F(RegistryTest, BindingIsReadyOnlyForTheExactExecutorId) {
  EXPECT_FALSE(direct.runtime_binding_ready(kCapability, kCapability + ".native.v1"));
  ASSERT_TRUE(direct.register_capability(note_descriptor(), executor, verifier));
  EXPECT_TRUE(direct.runtime_binding_ready(kCapability, kCapability + ".native.v1"));
  EXPECT_FALSE(direct.runtime_binding_ready(kCapability, kCapability + ".native.v"));
  EXPECT_FALSE(direct.runtime_binding_ready("test.notes.delete", kCapability + ".native.v1"));
}

TEST_F(RegistryTest, UnregisterRemovesAProductOnlyCapabilityEntirely) {
  ASSERT_TRUE(direct.register_product_only(note_descriptor(), executor, verifier));
  EXPECT_TRUE(direct.manifest().product_only_ids().contains(kCapability));
  EXPECT_FALSE(direct.manifest().is_model_selectable(kCapability));

  EXPECT_TRUE(direct.unregister(kCapability));
  EXPECT_FALSE(direct.manifest().product_only_ids().contains(kCapability));
  EXPECT_EQ(direct.manifest().get(kCapability), nullptr);
  EXPECT_FALSE(direct.runtime_binding_ready(kCapability, kCapability + ".native.v1"));
  EXPECT_FALSE(direct.unregister(kCapability));

  auto gone = run(direct, note_call());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "capability test.notes.create has no native runtime");
}

TEST(DirectExecutionCreateTest, ManifestIdIsChecked) {
  test_support::TempDir root;
  auto created = DirectExecution::create(
      "", idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(root.path()))
              .value());
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, DirectExecutionErrorKind::capability_manifest);
  EXPECT_EQ(created.error().to_error().code, "direct_execution_capability_manifest");
}

TEST(DirectExecutionErrorTest, CarriedValuesFollowTheirPrefix) {
  const struct {
    DirectExecutionError error;
    const char* message;
    const char* debug;
  } cases[] = {
      {direct_error(DirectExecutionErrorKind::missing_runtime, "files.read"),
       "capability files.read has no native runtime", "MissingRuntime(files.read)"},
      {direct_error(DirectExecutionErrorKind::journal, "effect journal lock was poisoned"),
       "effect journal failed: effect journal lock was poisoned",
       "Journal(effect journal lock was poisoned)"},
      {direct_error(DirectExecutionErrorKind::effect_in_flight, "ignored"),
       "an identical effect is already in flight", "EffectInFlight"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

}  // namespace
}  // namespace vask::execution::direct
