// A fresh store per test for the saved memory, with helpers that create projects, remember texts
// and run raw SQL on the table.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/store/memory_store/memory_store.hpp"
#include "data/store/memory_store/memory_writes.hpp"
#include "data/store/projects/project_mutations.hpp"
#include "data/store/store_fixture.hpp"

namespace vask::data::store::memory_test {

class MemoryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_.emplace(std::move(*opened));
  }

  const DataStore& store() const { return *store_; }

  std::string new_project(const std::string& operation_id) {
    auto made = create_project(store(), CreateProjectRequest{operation_id, "Project " + operation_id,
                                                             "", ProjectDataPolicy::local_only});
    EXPECT_TRUE(made.has_value()) << made.error().text();
    return made ? made->value.project_id : std::string();
  }

  static MemoryRememberInput remember_input(const std::string& content, const std::string& key,
                                            MemoryScope scope = MemoryScope::global,
                                            std::optional<std::string> project = std::nullopt) {
    return MemoryRememberInput{scope,         std::move(project), content,  "chat_memory",
                               "turn_memory", "goal_memory",      key};
  }

  InternalMemoryRecord remember(const std::string& content, const std::string& key,
                                MemoryScope scope = MemoryScope::global,
                                std::optional<std::string> project = std::nullopt) {
    auto remembered =
        remember_internal_memory(store(), remember_input(content, key, scope, std::move(project)));
    EXPECT_TRUE(remembered.has_value()) << remembered.error().text();
    return remembered ? remembered->record : InternalMemoryRecord{};
  }

  void exec(const std::string& sql) { store_test::execute_or_fail(store(), sql.c_str()); }

  std::int64_t count(const std::string& where) {
    auto counted = with_connection(store(), [&](Connection& connection) {
      return query_count(connection, "SELECT count(*) FROM internal_memory_records WHERE " + where);
    });
    EXPECT_TRUE(counted.has_value());
    return counted.value_or(-1);
  }

 private:
  static std::expected<std::int64_t, NativeDataError> query_count(Connection& connection,
                                                                  const std::string& sql) {
    auto prepared = connection.prepare(sql);
    if (!prepared) return std::unexpected(prepared.error().storage());
    auto stepped = prepared->step();
    if (!stepped) return std::unexpected(stepped.error().storage());
    auto value = prepared->column_i64(0);
    if (!value) return std::unexpected(value.error().storage());
    return *value;
  }

  store_test::StoreRoot root_;
  std::optional<DataStore> store_;
};

}  // namespace vask::data::store::memory_test
