// A store opened in a fresh data root with helpers to create projects and chats, and to stage a
// deletion that is already past its undo window.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/store/projects/project_mutations.hpp"
#include "data/store/store_fixture.hpp"

namespace vask::data::store::store_test {

class ProjectStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened) << opened.error().text();
    store_.emplace(std::move(*opened));
  }

  const DataStore& store() const { return *store_; }

  // A project created under `operation_id`; the test fails when it cannot be made.
  ProjectRecord create(const std::string& operation_id, const std::string& name = "Plans") {
    auto created = create_project(store(), CreateProjectRequest{operation_id, name, "", {}});
    EXPECT_TRUE(created) << created.error().text();
    return created ? created->value : ProjectRecord{};
  }

  void exec(const std::string& sql) { execute_or_fail(store(), sql.c_str()); }

  StoreRoot root_;
  std::optional<DataStore> store_;
};

}  // namespace vask::data::store::store_test
