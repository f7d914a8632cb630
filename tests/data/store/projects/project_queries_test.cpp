#include "data/store/projects/project_queries.hpp"

#include <gtest/gtest.h>

#include "data/store/projects/project_deletion.hpp"
#include "data/store/projects/project_fixture.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {
namespace {

using store_test::ProjectStoreTest;

std::vector<std::string> ids(const std::vector<ProjectRecord>& projects) {
  std::vector<std::string> out;
  for (const auto& project : projects) out.push_back(project.project_id);
  return out;
}

TEST_F(ProjectStoreTest, ListLeavesOutStagedAndArchivedProjectsAndOrdersTiesById) {
  exec(
      "INSERT INTO projects(project_id,name,archived_at_ms,created_at_ms,updated_at_ms) VALUES"
      "('project_b','B',NULL,1,5),('project_a','A',NULL,1,5),('project_old','Old',NULL,1,2),"
      "('project_arch','Arch',3,1,4),('project_staged','S',NULL,1,9);"
      "INSERT INTO recoverable_project_deletions VALUES('project_staged','op-s',1,2);");
  auto active = list_projects(store(), false);
  ASSERT_TRUE(active) << active.error().text();
  EXPECT_EQ(ids(*active), (std::vector<std::string>{"project_a", "project_b", "project_old"}));
  auto all = list_projects(store(), true);
  ASSERT_TRUE(all) << all.error().text();
  EXPECT_EQ(ids(*all),
            (std::vector<std::string>{"project_a", "project_b", "project_arch", "project_old"}));
  auto staged = get_project(store(), "  project_staged ");
  ASSERT_TRUE(staged) << staged.error().text();
  EXPECT_EQ(staged->name, "S");
}

TEST_F(ProjectStoreTest, CountsIncludeArchivedChatsAndNullArchiveTimeIsWritten) {
  ProjectRecord project = create("op-1");
  const std::string json = foundation::write_compact_json(foundation::write_json_value(project));
  EXPECT_NE(json.find("\"archivedAtMs\":null"), std::string::npos) << json;
  exec("INSERT INTO chat_sessions(session_id,project_id,title,title_source,created_at_ms,"
       "updated_at_ms,archived_at_ms) VALUES('chat_1','" +
       project.project_id + "','','untitled',1,1,5)");
  auto read = get_project(store(), project.project_id);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->conversation_count, 1u);
  EXPECT_EQ(read->document_count + read->workflow_count + read->artifact_count, 0u);
}

TEST_F(ProjectStoreTest, OneUnreadableRowFailsTheWholeList) {
  exec("INSERT INTO projects(project_id,name,created_at_ms,updated_at_ms) VALUES('project_a','A',1,1)");
  exec("PRAGMA ignore_check_constraints=ON;"
       "UPDATE projects SET data_policy='elsewhere' WHERE project_id='project_a'");
  auto listed = list_projects(store(), true);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, "data_storage_failed");
  EXPECT_NE(listed.error().diagnostic.find("dataPolicy"), std::string::npos);
}

TEST_F(ProjectStoreTest, MalformedIdsAreRefusedByTheirRule) {
  struct Case {
    std::string id;
    std::string diagnostic_part;
  };
  for (const Case& c : {Case{"chat_1", "project_"}, Case{"project_a b", "unsupported"},
                        Case{"", "1 to 200"}}) {
    auto read = get_project(store(), c.id);
    ASSERT_FALSE(read) << c.id;
    EXPECT_EQ(read.error().code, "data_invalid_field") << c.id;
    EXPECT_NE(read.error().diagnostic.find(c.diagnostic_part), std::string::npos)
        << c.id << ": " << read.error().diagnostic;
  }
}

}  // namespace
}  // namespace vask::data::store
