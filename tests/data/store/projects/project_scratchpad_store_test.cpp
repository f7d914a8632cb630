#include "data/store/projects/project_scratchpad_store.hpp"

#include <gtest/gtest.h>

#include "data/store/store_fixture.hpp"

namespace vask::data::store {
namespace {

using store_test::StoreRoot;

TEST(ProjectScratchpadStore, ReadsTheScratchpadOfAProjectOrNothing) {
  StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store) << store.error().text();
  store_test::execute_or_fail(
      *store,
      "INSERT INTO projects(project_id, name, created_at_ms, updated_at_ms) "
      "VALUES ('project_a', 'A', 1, 1), ('project_b', 'B', 1, 1);"
      "INSERT INTO project_scratchpads(project_id, markdown, revision, created_at_ms, "
      "updated_at_ms) VALUES ('project_a', '# Notes', 7, 1, 2);");

  auto found = get_project_scratchpad(*store, "project_a");
  ASSERT_TRUE(found) << found.error().text();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->markdown, "# Notes");
  EXPECT_EQ((*found)->revision, 7u);

  auto none = get_project_scratchpad(*store, "project_b");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace vask::data::store
