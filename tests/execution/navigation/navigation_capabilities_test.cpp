// The navigation family: its page table, the arguments and effect it resolves, and what it
// registers.
#include "execution/navigation/navigation_capabilities.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::navigation {
namespace {

direct::DirectExecution empty_registry(const std::filesystem::path& data_root) {
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(data_root)).value();
  return direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
      .value();
}

const std::vector<std::pair<std::string, std::string>> kPages = {
    {"app.chat.open", "chat"},
    {"app.projects.open", "projects"},
    {"app.workflows.open", "workflows"},
    {"app.artifacts.open", "artifacts"},
    {"app.connections.open", "connections"},
    {"app.mods.open", "mods"},
    {"app.profile.open", "profile"},
    {"app.settings.open", "settings"}};

TEST(NavigationCapabilitiesTest, EachNavigationCapabilityNamesItsPageAndNothingElseDoes) {
  for (const auto& [capability_id, page] : kPages) {
    EXPECT_EQ(target_for_capability(capability_id), std::optional<std::string_view>(page));
  }
  for (const char* other : {"app.chat", "App.chat.open", "app.chat.open ", "files.read",
                            "system.runtime_status", "app.macos.list", ""}) {
    EXPECT_EQ(target_for_capability(other), std::nullopt) << other;
  }
}

TEST(NavigationCapabilitiesTest, ArgumentsNameThePageAndHaveAFixedDigest) {
  auto resolved = navigation_arguments("app.chat.open");
  ASSERT_TRUE(resolved.has_value());

  // sha256 of
  // {"capabilityId":"app.chat.open","operation":"navigate_app","schemaVersion":1,"value":{"target":"chat"}}
  EXPECT_EQ(resolved->digest().value(),
            "1353a7b998ddbbaaef4d49461ae412b6ab49bb7ce2eca600fab89cd28f8746f4");
}

TEST(NavigationCapabilitiesTest, EffectIsALocalInterfaceChangeBoundToItsCall) {
  auto effect = navigation_effect("app.chat.open", "turn-1", "action-0", "turn-1/action-0");
  ASSERT_TRUE(effect.has_value());

  EXPECT_EQ(
      effects::compact_effect_json(*effect),
      R"({"schemaVersion":1,"operation":"navigate_app","capabilityId":"app.chat.open",)"
      R"("canonicalResources":[],"destinations":[],"recipients":[],)"
      R"("dataClasses":["local_ui_state"],"objectCount":1,"blastRadius":1,)"
      R"("reversibility":"no_mutation","externality":"local_only",)"
      R"("privilegeLevel":"standard","executableCode":false,"originTurnId":"turn-1",)"
      R"("proposedActionId":"action-0",)"
      R"("resolvedArgumentDigest":"1353a7b998ddbbaaef4d49461ae412b6ab49bb7ce2eca600fab89cd28f8746f4",)"
      R"("idempotencyKey":"turn-1/action-0"})");
  EXPECT_EQ(effect->digest().value(),
            "1e7c071e7161caaffe5d416c8ee0ce3ba6ea0e0f9f26d18896f4e8e0f012cfbc");
}

TEST(NavigationCapabilitiesTest, AnIdOutsideTheTableIsNotRegistered) {
  auto resolved = navigation_arguments("app.macos.list");
  auto effect = navigation_effect("app.macos.list", "turn-1", "action-0", "turn-1/action-0");

  ASSERT_FALSE(resolved.has_value());
  ASSERT_FALSE(effect.has_value());
  EXPECT_FALSE(resolved.error().arguments_unbound);
  EXPECT_EQ(resolved.error().message(), "navigation capability is not registered");
  EXPECT_EQ(effect.error(), resolved.error());
  EXPECT_EQ(NavigationError{true}.message(), "navigation arguments could not be bound");
}

TEST(NavigationCapabilitiesTest, RegistersTheEightPagesWithTheirComponentIds) {
  test_support::TempDir root;
  direct::DirectExecution registry = empty_registry(root.path());
  ASSERT_TRUE(register_navigation_capabilities(registry).has_value());

  ASSERT_EQ(registry.manifest().descriptors().size(), kPages.size());
  for (const auto& [capability_id, page] : kPages) {
    const routing::CapabilityDescriptor* descriptor = registry.manifest().get(capability_id);
    ASSERT_NE(descriptor, nullptr) << capability_id;
    EXPECT_EQ(descriptor->native_executor_id, capability_id + ".native.v1");
    EXPECT_EQ(descriptor->postcondition_verifier_id, capability_id + ".postcondition.v1");
    EXPECT_TRUE(registry.manifest().is_model_selectable(capability_id));
    EXPECT_TRUE(registry.runtime_binding_ready(capability_id, capability_id + ".native.v1"));
  }
}

TEST(NavigationCapabilitiesTest, RegisteringTwiceIsRefusedAtTheFirstClash) {
  test_support::TempDir root;
  direct::DirectExecution registry = empty_registry(root.path());
  ASSERT_TRUE(register_navigation_capabilities(registry).has_value());

  auto again = register_navigation_capabilities(registry);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, direct::DirectExecutionErrorKind::capability_manifest);
  EXPECT_EQ(again.error().detail, "capability app.chat.open is already registered");
}

TEST(NavigationCapabilitiesTest, ArgumentsNamingAnotherPageAreRefusedByTheExecutor) {
  test_support::TempDir root;
  direct::DirectExecution registry = empty_registry(root.path());
  ASSERT_TRUE(register_navigation_capabilities(registry).has_value());
  // Bound to each other, but naming the mods page for the chat capability.
  auto arguments =
      arguments::ResolvedExecutionArguments::create("app.chat.open", kNavigateOperation,
                                                    foundation::Json::object({{"target", "mods"}}))
          .value();
  auto effect = navigation_effect("app.chat.open", "turn-1", "action-0", "turn-1/action-0").value();
  effect.resolved_argument_digest = arguments.digest().value();
  routing::TurnExecutionContext context;
  context.decision = routing::testing::valid_decision();

  auto result = registry.execute(routing::testing::valid_snapshot(), context, effect, arguments);

  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->receipt.status, receipts::NativeReceiptStatus::failed);
  EXPECT_EQ(result->receipt.failure_code, "navigation_target_mismatch");
  EXPECT_EQ(result->native_result, std::nullopt);
}

}  // namespace
}  // namespace vask::execution::navigation
