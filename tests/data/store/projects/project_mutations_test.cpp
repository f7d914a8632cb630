#include "data/store/projects/project_mutations.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/store/projects/project_fixture.hpp"
#include "data/store/projects/project_queries.hpp"
#include "data/store/projects/project_scratchpad_store.hpp"

namespace vask::data::store {
namespace {

using store_test::ProjectStoreTest;

TEST_F(ProjectStoreTest, CreateMakesAnEmptyLocalProjectWithItsScratchpadAndReplays) {
  auto created = create_project(store(), CreateProjectRequest{"op-1", "  Plans  ", "", {}});
  ASSERT_TRUE(created) << created.error().text();
  const ProjectRecord& project = created->value;
  EXPECT_EQ(project.project_id.size(), std::string("project_").size() + 32);
  EXPECT_EQ(project.name, "Plans");
  EXPECT_EQ(project.data_policy, ProjectDataPolicy::local_only);
  EXPECT_EQ(project.created_at_ms, project.updated_at_ms);
  EXPECT_FALSE(project.archived_at_ms);
  EXPECT_FALSE(created->receipt.replayed);
  auto scratchpad = get_project_scratchpad(store(), project.project_id);
  ASSERT_TRUE(scratchpad) << scratchpad.error().text();
  EXPECT_EQ(scratchpad->revision, 0u);
  EXPECT_EQ(scratchpad->markdown, "");

  // Other blanks around the same name are the same request.
  auto again = create_project(store(), CreateProjectRequest{"op-1", "Plans ", "", {}});
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE(again->receipt.replayed);
  EXPECT_EQ(again->value, project);

  auto renamed = create_project(store(), CreateProjectRequest{"op-1", "Other", "", {}});
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().code, "data_operation_conflict");
  auto listed = list_projects(store(), true);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 1u);
}

TEST_F(ProjectStoreTest, TextBoundsAreCountedInCharacters) {
  struct Case {
    std::string name;
    std::string description;
    std::string failing_field;  // empty when accepted
  };
  const std::string e_acute = "\xC3\xA9";
  std::string name120;
  for (int i = 0; i < 120; ++i) name120 += e_acute;
  const Case cases[] = {
      {name120, std::string(4000, 'd'), ""},
      {name120 + "x", "", "name"},
      {"   ", "", "name"},
      {"ok", std::string(4001, 'd'), "description"},
      {"ok", std::string("a\0b", 3), "description"},
  };
  int op = 0;
  for (const Case& c : cases) {
    auto created = create_project(
        store(), CreateProjectRequest{"op-" + std::to_string(++op), c.name, c.description, {}});
    if (c.failing_field.empty()) {
      EXPECT_TRUE(created) << created.error().text();
    } else {
      ASSERT_FALSE(created) << c.failing_field;
      EXPECT_EQ(created.error().code, "data_invalid_field");
      EXPECT_EQ(created.error().field_name, c.failing_field);
    }
  }
}

TEST_F(ProjectStoreTest, UpdatesArchiveAndInstructionsChangeOnlyTheirColumns) {
  ProjectRecord project = create("op-1");
  auto missing = update_project(
      store(), UpdateProjectRequest{"op-2", "project_missing", "N", "", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "data_not_found");
  EXPECT_EQ(missing.error().entity_kind, "project");

  auto instructions = set_project_instructions(
      store(), SetProjectInstructionsRequest{"op-3", project.project_id, "  Be brief. "});
  ASSERT_TRUE(instructions) << instructions.error().text();
  EXPECT_EQ(instructions->value.instructions, "Be brief.");

  auto updated = update_project(store(), UpdateProjectRequest{"op-4", project.project_id, "New",
                                                              "About", ProjectDataPolicy::cloud_permitted});
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_EQ(updated->value.instructions, "Be brief.");
  EXPECT_EQ(updated->value.data_policy, ProjectDataPolicy::cloud_permitted);

  auto archived =
      archive_project(store(), ArchiveProjectRequest{"op-5", project.project_id, true});
  ASSERT_TRUE(archived) << archived.error().text();
  ASSERT_TRUE(archived->value.archived_at_ms);
  EXPECT_EQ(*archived->value.archived_at_ms, archived->value.updated_at_ms);
  auto restored =
      archive_project(store(), ArchiveProjectRequest{"op-6", project.project_id, false});
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_FALSE(restored->value.archived_at_ms);

  auto cleared = set_project_instructions(
      store(), SetProjectInstructionsRequest{"op-7", project.project_id, "   "});
  ASSERT_TRUE(cleared) << cleared.error().text();
  EXPECT_EQ(cleared->value.instructions, "");
}

}  // namespace
}  // namespace vask::data::store
