#include "data/workflow_store/briefing_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/workflow_store/definition_store.hpp"
#include "data/workflow_store/workflow_fixture.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store::workflow_store::workflow_test {
namespace {

using BriefingStoreTest = WorkflowStoreTest;

TEST_F(BriefingStoreTest, OnlyRealTenCharacterDaysAreDates) {
  struct Case {
    const char* date;
    bool accepted;
  };
  const Case cases[] = {{"2024-02-29", true},  {"2023-02-29", false}, {"2024-02-30", false},
                        {"2024-2-09", false},  {"2024-13-01", false}, {"2024/02/09", false},
                        {"2024-02-09 ", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    auto saved = save_daily_briefing(*store, c.date, "{}", 0);
    auto loaded = load_daily_briefing(*store, c.date);
    EXPECT_EQ(saved.has_value(), c.accepted);
    EXPECT_EQ(loaded.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(saved.error().code, "daily_briefing_date_invalid");
      EXPECT_EQ(loaded.error().code, "daily_briefing_date_invalid");
    }
  }
}

TEST_F(BriefingStoreTest, TheLargestBriefingReloadsByteForByteAndOneMoreByteIsRefused) {
  // A JSON string filling the bound exactly, with an escape that must come back as written.
  std::string content = "\"\\u00e9" + std::string(kDailyBriefingMaxBytes - 8, 'x') + "\"";
  ASSERT_EQ(content.size(), kDailyBriefingMaxBytes);
  ASSERT_TRUE(save_daily_briefing(*store, "2026-12-18", content, 7));
  auto loaded = load_daily_briefing(*store, "2026-12-18");
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->content_json, content);
  EXPECT_EQ((*loaded)->synthesized_at_ms, 7);

  struct Case {
    std::string content;
    std::int64_t time;
    const char* code;
    const char* diagnostic;
  };
  const Case cases[] = {
      {content + " ", 0, "daily_briefing_content_invalid",
       "the daily briefing is outside the encrypted cache size contract"},
      {"", 0, "daily_briefing_content_invalid",
       "the daily briefing is outside the encrypted cache size contract"},
      {"{\"a\":1", 0, "daily_briefing_content_invalid",
       "the daily briefing cache payload is not valid JSON"},
      {"null", -1, "daily_briefing_timestamp_invalid", "the daily briefing timestamp is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diagnostic);
    auto refused = save_daily_briefing(*store, "2026-12-18", c.content, c.time);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
    EXPECT_EQ(refused.error().diagnostic, c.diagnostic);
  }
  auto kept = load_daily_briefing(*store, "2026-12-18");
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->content_json, content);

  ASSERT_TRUE(save_daily_briefing(*store, "2026-12-18", "null", 0));
  auto replaced = load_daily_briefing(*store, "2026-12-18");
  ASSERT_TRUE(replaced && *replaced);
  EXPECT_EQ((*replaced)->content_json, "null");
  EXPECT_EQ(scalar("SELECT CAST(count(*) AS TEXT) FROM daily_briefings"), "1");
  auto absent = load_daily_briefing(*store, "2026-12-19");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

TEST_F(BriefingStoreTest, ActiveProjectsGiveTheirProfilesThenTheirDocuments) {
  execute(
      "INSERT INTO projects(project_id,name,description,instructions,archived_at_ms,"
      "created_at_ms,updated_at_ms) VALUES('project_b','Beta','B desc','Be brief',NULL,1,5),"
      "('project_a','Alpha','','',NULL,1,5),('project_old','Old','','',9,1,9);"
      "INSERT INTO project_scratchpads(project_id,markdown,created_at_ms,updated_at_ms) "
      "VALUES('project_b','- todo',1,8);"
      "INSERT INTO project_documents(document_id,project_id,display_name,private_path,"
      "media_type,format,byte_length,sha256,extraction_status,extracted_markdown,metadata_json,"
      "created_at_ms,updated_at_ms) VALUES('project_document_1','project_a','Plan.md','/p/1',"
      "'text/markdown','markdown',4,'" + hex64('a') + "','complete','# Plan','{}',1,3),"
      "('project_document_2','project_old','Old.md','/p/2','text/markdown','markdown',4,'" +
      hex64('b') + "','complete','# Old','{}',1,4)");
  auto material = collect_project_briefing_material(*store);
  ASSERT_TRUE(material) << material.error().text();
  ASSERT_EQ(material->size(), 3u);
  EXPECT_EQ(material->at(0).evidence_id,
            "project-profile:" + foundation::sha256_hex("project_a").substr(0, 24));
  EXPECT_EQ(material->at(0).text,
            "Project: Alpha\nDescription: \nInstructions: \nScratchpad:\n");
  EXPECT_EQ(material->at(0).updated_at_ms, 5);
  EXPECT_EQ(material->at(1).text,
            "Project: Beta\nDescription: B desc\nInstructions: Be brief\nScratchpad:\n- todo");
  EXPECT_EQ(material->at(1).updated_at_ms, 8);
  EXPECT_EQ(material->at(2).kind, "project_document");
  EXPECT_EQ(material->at(2).title, "Alpha: Plan.md");
  EXPECT_EQ(material->at(2).text, "Project: Alpha\nDocument: Plan.md\nStored content SHA-256: " +
                                      hex64('a') + "\n\n# Plan");
}

TEST_F(BriefingStoreTest, OvernightRunsAreThoseCompletedInsideTheWindow) {
  ASSERT_TRUE(save_compiled_workflow(*store, effect_graph(1)));
  execute(
      "INSERT INTO workflow_routines(routine_id,workflow_id,workflow_version,schedule_json,"
      "missed_run_policy,missed_run_cap,required_connection_ids_json,"
      "controlled_destination_ids_json,snapshot_json,envelope_json,created_at_ms,updated_at_ms) "
      "VALUES('routine_1','workflow_alpha',1,'{}','skip',1,'[]','[]','{}','{}',1,1);"
      "INSERT INTO schedules(schedule_id,routine_id,source_expression,normalized_expression,"
      "schedule_kind,created_at_ms,updated_at_ms) VALUES('schedule_1','routine_1','every morning',"
      "'0 7 * * *','cron',1,1);"
      "INSERT INTO workflow_routine_occurrences(occurrence_key,routine_id,scheduled_for_ms,"
      "lease_token,state,created_at_ms) VALUES('o1','routine_1',100,'l','completed',1),"
      "('o2','routine_1',120,'l','completed',1),('o3','routine_1',300,'l','completed',1);"
      "INSERT INTO schedule_runs(schedule_run_id,schedule_id,occurrence_key,state,"
      "notification_state,scheduled_for_ms,completed_at_ms) VALUES"
      "('schedule_run_b','schedule_1','o1','completed','delivered',100,150),"
      "('schedule_run_a','schedule_1','o2','failed','not_applicable',120,150),"
      "('schedule_run_c','schedule_1','o3','completed','delivered',300,400)");
  auto runs = collect_overnight_workflow_activity(*store, 150, 150);
  ASSERT_TRUE(runs) << runs.error().text();
  ASSERT_EQ(runs->size(), 2u);
  EXPECT_EQ(runs->at(0).evidence_id,
            "watchdog:" + foundation::sha256_hex("schedule_run_a").substr(0, 24));
  EXPECT_EQ(runs->at(0).workflow_name, "Morning notes");
  EXPECT_EQ(runs->at(0).source_expression, "every morning");
  EXPECT_EQ(runs->at(1).state, "completed");
  for (auto [start, end] : {std::pair<std::int64_t, std::int64_t>{-1, 5}, {5, 4}}) {
    auto refused = collect_overnight_workflow_activity(*store, start, end);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "daily_briefing_watchdog_window_invalid");
  }
}

}  // namespace
}  // namespace vask::data::store::workflow_store::workflow_test
