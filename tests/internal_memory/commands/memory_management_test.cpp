// Listing and deleting saved memories through the turn runtime's tools, as the two commands do:
// verified receipts, replays under one operation id, and refusals before anything runs.
#include "internal_memory/commands/memory_management.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/store/memory_store/memory_store.hpp"
#include "data/store/memory_store/memory_writes.hpp"
#include "data/store/projects/project_mutations.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::internal_memory::commands {
namespace {

using execution::direct::DirectExecution;
using turns::runtime::TurnRuntime;

class MemoryManagementTest : public ::testing::Test {
 protected:
  void SetUp() override { runtime_ = root_.make(root_.options()); }

  const data::store::DataStore& store() { return runtime_->store(); }

  std::string project(const std::string& operation) {
    auto made = data::store::create_project(
        store(), {operation, "Project " + operation, "", data::ProjectDataPolicy::local_only});
    EXPECT_TRUE(made.has_value());
    return made->value.project_id;
  }

  std::string remember(const std::string& content, const std::string& key,
                       std::optional<std::string> project = std::nullopt) {
    const auto scope = project ? data::MemoryScope::project : data::MemoryScope::global;
    auto remembered = data::store::remember_internal_memory(
        store(), {scope, std::move(project), content, "chat_1", "turn_1", "goal_1", key});
    EXPECT_TRUE(remembered.has_value()) << remembered.error().text();
    return remembered->record.record_id;
  }

  std::expected<MemoryManagementResult, InternalMemoryError> list(const std::string& operation) {
    return runtime_->with_internal_memory_tools(
        [&](const DirectExecution& tools) { return list_internal_memories(tools, operation); });
  }

  std::expected<MemoryDeletionManagementResult, InternalMemoryError> forget(
      const std::string& operation, const std::string& record_id) {
    return runtime_->with_internal_memory_tools([&](const DirectExecution& tools) {
      return delete_internal_memory(tools, store(), operation, record_id);
    });
  }

  turns::runtime::runtime_test::RuntimeRoot root_;
  std::shared_ptr<TurnRuntime> runtime_;
};

TEST_F(MemoryManagementTest, ListsEveryScopeAndDeletesOneRecordOnce) {
  const std::string alpha = project("op-alpha");
  const std::string beta = project("op-beta");
  remember("global fact", "g");
  const std::string in_alpha = remember("alpha fact", "a", alpha);
  remember("beta fact", "b", beta);

  auto listed = list("list-1");
  ASSERT_TRUE(listed.has_value()) << listed.error().diagnostic;
  EXPECT_EQ(listed->records.size(), 3u);
  EXPECT_EQ(listed->receipt.status, execution::receipts::NativeReceiptStatus::success);

  auto deleted = forget("delete-1", in_alpha);
  ASSERT_TRUE(deleted.has_value()) << deleted.error().diagnostic;
  EXPECT_EQ(deleted->record_id, in_alpha);
  EXPECT_EQ(deleted->receipt.status, execution::receipts::NativeReceiptStatus::success);

  auto again = forget("delete-1", in_alpha);
  ASSERT_TRUE(again.has_value()) << again.error().diagnostic;
  EXPECT_EQ(again->receipt.receipt_id, deleted->receipt.receipt_id);

  auto after = list("list-2");
  ASSERT_TRUE(after.has_value());
  ASSERT_EQ(after->records.size(), 2u);
  for (const auto& record : after->records) EXPECT_NE(record.record_id, in_alpha);

  auto other_operation = forget("delete-2", in_alpha);
  ASSERT_FALSE(other_operation.has_value());
  EXPECT_EQ(other_operation.error().code, "memory_already_forgotten");
}

TEST_F(MemoryManagementTest, OperationIdsAreBoundedMachineIdentifiers) {
  struct Case {
    std::string operation_id;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {std::string(160, 'o'), true}, {std::string(161, 'o'), false}, {"", false},
      {"op 1", false},               {"op\xC3\xA9", false},          {"op\x01", false},
  };
  auto tools = runtime_->native_tools().read();
  ASSERT_TRUE(tools.has_value());
  for (const Case& c : cases) {
    auto binding = management_binding(**tools, c.operation_id, "memory.internal.read", "View");
    EXPECT_EQ(binding.has_value(), c.accepted) << c.operation_id;
    if (!binding) EXPECT_EQ(binding.error().code, "memory_management_operation_invalid");
  }
  auto first = management_binding(**tools, "op-1", "memory.internal.read", "View saved memory");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->snapshot.turn_id,
            "turn_profile_memory_" + foundation::sha256_hex("op-1").substr(0, 24));
  EXPECT_EQ(first->snapshot.turn_id.size(), 44u);
}

TEST_F(MemoryManagementTest, ABrokenToolLockRefusesBothWithoutRunning) {
  const std::string record = remember("kept", "k");
  try {
    auto tools = runtime_->native_tools().write();
    throw std::runtime_error("fault while registering");
  } catch (const std::runtime_error&) {
  }
  const InternalMemoryError unavailable = InternalMemoryError::make(
      "memory_management_tools_unavailable", "the native execution tools is unavailable");
  auto listed = list("list-1");
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error(), unavailable);
  auto deleted = forget("delete-1", record);
  ASSERT_FALSE(deleted.has_value());
  EXPECT_EQ(deleted.error(), unavailable);
  auto stored = data::store::get_internal_memory(store(), record);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_FALSE((*stored)->forgotten_at_ms.has_value());
}

TEST(MemoryManagementRequestsTest, RefuseOtherKeys) {
  const auto read = [](std::string_view text) {
    return foundation::read_json_value<data::DeleteInternalMemoryRequest>(
        foundation::read_json(text).value());
  };
  EXPECT_TRUE(read(R"({"operationId":"op","recordId":"memory_1"})"));
  EXPECT_FALSE(read(R"({"operationId":"op"})"));
  EXPECT_FALSE(read(R"({"operationId":"op","recordId":"memory_1","scope":"all"})"));
  EXPECT_FALSE(foundation::read_json_value<data::ListInternalMemoriesRequest>(
      foundation::read_json(R"({"operationId":"op","limit":5})").value()));
}

}  // namespace
}  // namespace vask::internal_memory::commands
