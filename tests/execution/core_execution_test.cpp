// The core registry built over a data root: what it holds, how a bad journal stops it, and the
// two pure families run end to end through it.
#include "execution/core_execution.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "execution/direct/direct_fixture.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/navigation/navigation_capabilities.hpp"
#include "execution/postconditions/receipt_integrity.hpp"
#include "execution/runtime_status/runtime_status_capability.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

TEST(CoreExecutionTest, AnEmptyDataRootGivesTheFamiliesOverAnEmptyJournalAndWritesNoFile) {
  test_support::TempDir root;
  auto registry = build_core_execution(root.path());
  ASSERT_TRUE(registry.has_value()) << registry.error().message();

  EXPECT_EQ(registry->manifest().version(), "vask-zelk2-core-capabilities-v1");
  std::vector<std::string> ids;
  for (const auto& [id, descriptor] : registry->manifest().descriptors()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "app.artifacts.open", "app.chat.open", "app.connections.open", "app.mods.open",
                     "app.profile.open", "app.projects.open", "app.settings.open",
                     "app.workflows.open", "apple.calendar.create", "apple.calendar.read",
                     "apple.contacts.create", "apple.contacts.lookup", "apple.contacts.read",
                     "apple.mail.delete", "apple.mail.draft", "apple.mail.read", "apple.mail.send",
                     "apple.music.pause", "apple.music.play", "apple.music.read",
                     "apple.notes.create", "apple.notes.delete", "apple.notes.read",
                     "apple.notes.update", "apple.notification.deliver",
                     "apple.photos.create_album", "apple.photos.read", "apple.reminders.complete",
                     "apple.reminders.create", "apple.reminders.delete", "apple.reminders.read",
                     "browser.visible.navigate",
                     "deliverables.export_executive_docx", "deliverables.export_financial_xlsx",
                     "document.local.query_section",
                     "document.project.compare_contract_clauses",
                     "document.project.generate_vendor_comparison_matrix", "document.project.query",
                     "files.delete_permanently", "files.list",
                     "files.move", "files.read", "files.trash", "files.write",
                     "memory.internal.forget", "memory.internal.read", "memory.internal.remember",
                     "project.scratchpad.append", "project.scratchpad.read",
                     "system.diagnostics", "system.runtime_status",
                     "web.public.research", "web.public.retrieve"}));
  EXPECT_TRUE(registry->manifest().product_only_ids().empty());
  // Only the journal's folder, which holds the journal's lock, and nothing in it.
  const fs::path folder = idempotency::effect_journal_path(root.path()).parent_path();
  EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(CoreExecutionTest, AJournalThatCannotBeReadStopsTheBuildAndStaysAsItWas) {
  struct Case {
    std::string file_text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"{\"schemaVersion\": 9, \"records\": {}}\n",
       "the effect journal could not be opened: effect journal schema 9 is unsupported"},
      {"not json", "the effect journal could not be opened: effect journal could not be decoded: "},
  };
  for (const Case& c : cases) {
    test_support::TempDir root;
    const fs::path journal = idempotency::effect_journal_path(root.path());
    fs::create_directories(journal.parent_path());
    std::ofstream(journal) << c.file_text;

    auto registry = build_core_execution(root.path());

    ASSERT_FALSE(registry.has_value()) << c.file_text;
    EXPECT_THAT(registry.error().message(), StartsWith(c.message));
    EXPECT_TRUE(std::holds_alternative<idempotency::EffectJournalError>(registry.error().cause));
    EXPECT_EQ(direct::testing::file_text(journal), c.file_text);
  }
}

TEST(CoreExecutionTest, ErrorTextsArePrefixedByWhatFailed) {
  const CoreExecutionError registry_error{
      direct::direct_error(direct::DirectExecutionErrorKind::missing_runtime, "app.chat.open")};
  const CoreExecutionError manifest_error{
      foundation::Error{"capability_manifest_empty", "the active capability manifest is empty"}};

  EXPECT_EQ(
      registry_error.message(),
      "the direct native tool registry could not be built: " +
          direct::direct_error(direct::DirectExecutionErrorKind::missing_runtime, "app.chat.open")
              .message());
  EXPECT_EQ(manifest_error.message(),
            "the core capability manifest is invalid: the active capability manifest is empty");
}

// One call of the core registry as a turn makes it: turn-1, action-<position>.
direct::DirectResult<direct::ExecutionResult> run(
    const direct::DirectExecution& registry, const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) {
  routing::TurnExecutionContext context;
  context.decision = routing::testing::valid_decision();
  return registry.execute(routing::testing::valid_snapshot(), context, effect, arguments);
}

void expect_verified(const direct::ExecutionResult& result) {
  EXPECT_EQ(result.receipt.status, receipts::NativeReceiptStatus::success);
  ASSERT_TRUE(result.receipt.expectation_digest.has_value());
  EXPECT_TRUE(postconditions::validate_semantic_integrity(result.receipt,
                                                          *result.receipt.expectation_digest)
                  .has_value());
}

TEST(CoreExecutionTest, RuntimeStatusAndNavigationRunOnceWithVerifiedReceipts) {
  test_support::TempDir root;
  auto registry = build_core_execution(root.path());
  ASSERT_TRUE(registry.has_value()) << registry.error().message();

  const auto status_arguments = runtime_status::runtime_status_arguments();
  const auto status_effect =
      runtime_status::runtime_status_effect("turn-1", "action-0", "turn-1/action-0");
  auto status = run(*registry, status_effect, status_arguments);
  ASSERT_TRUE(status.has_value()) << status.error().message();
  expect_verified(*status);
  EXPECT_EQ(status->native_result, foundation::Json::object());

  const auto page_arguments = navigation::navigation_arguments("app.settings.open").value();
  const auto page_effect =
      navigation::navigation_effect("app.settings.open", "turn-1", "action-1", "turn-1/action-1")
          .value();
  auto page = run(*registry, page_effect, page_arguments);
  ASSERT_TRUE(page.has_value()) << page.error().message();
  expect_verified(*page);
  EXPECT_EQ(page->native_result, foundation::Json::object({{"target", "settings"}}));

  // The same call again replays the recorded receipt.
  const std::string journal =
      direct::testing::file_text(idempotency::effect_journal_path(root.path()));
  auto again = run(*registry, page_effect, page_arguments);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_TRUE(again->replayed);
  EXPECT_EQ(again->receipt, page->receipt);
  EXPECT_EQ(direct::testing::file_text(idempotency::effect_journal_path(root.path())), journal);
}

}  // namespace
}  // namespace vask::execution
