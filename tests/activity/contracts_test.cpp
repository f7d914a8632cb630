#include "activity/contracts.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::activity {
namespace {

using foundation::Json;

ActivityRecord workflow_run() {
  ActivityRecord record;
  record.activity_id = "activity-workflow-7";
  record.kind = ActivityKind::workflow_run;
  record.state = ActivityState::recovery_required;
  record.title = "Weekly \"report\"";
  record.workflow_id = "wf-1";
  record.workflow_instance_id = "wfi-9";
  record.result_target = ActivityResultTarget::workflows;
  record.receipt_count = 4'294'967'295u;
  record.evidence_digest = std::string(64, 'e');
  record.failure_category = ActivityFailureCategory::native_execution;
  record.created_at_ms = -5;
  record.updated_at_ms = 1'700'000'000'000;
  return record;
}

std::string compact(const ActivityRecord& record) {
  return foundation::write_compact_json(foundation::write_json_value(record));
}

TEST(ActivityContractsTest, WritesEveryKeyInOrderWithNullForAbsentValues) {
  ActivityRecord queued;
  queued.activity_id = "activity-chat-1";
  queued.session_id = "session-1";
  EXPECT_EQ(compact(queued),
            R"({"schemaVersion":1,"activityId":"activity-chat-1","kind":"chat_turn","state":"queued",)"
            R"("title":"","sessionId":"session-1","workflowId":null,"workflowInstanceId":null,)"
            R"("resultTarget":"chat","receiptCount":0,"evidenceDigest":null,"failureCategory":null,)"
            R"("createdAtMs":0,"updatedAtMs":0})");

  EXPECT_EQ(compact(workflow_run()),
            R"({"schemaVersion":1,"activityId":"activity-workflow-7","kind":"workflow_run",)"
            R"("state":"recovery_required","title":"Weekly \"report\"","sessionId":null,)"
            R"("workflowId":"wf-1","workflowInstanceId":"wfi-9","resultTarget":"workflows",)"
            R"("receiptCount":4294967295,"evidenceDigest":")" +
                std::string(64, 'e') +
                R"(","failureCategory":"native_execution","createdAtMs":-5,)"
                R"("updatedAtMs":1700000000000})");
}

TEST(ActivityContractsTest, ReadsBackAndChecksWhatItReads) {
  const auto round_trip = foundation::read_json_value<ActivityRecord>(
      foundation::write_json_value(workflow_run()));
  ASSERT_TRUE(round_trip.has_value()) << round_trip.error().message;
  EXPECT_EQ(*round_trip, workflow_run());

  const std::string valid =
      R"({"schemaVersion":1,"activityId":"a","kind":"chat_turn","state":"failed","title":"t",)"
      R"("sessionId":null,"workflowId":null,"workflowInstanceId":null,"resultTarget":"chat",)"
      R"("receiptCount":2,"evidenceDigest":null,"failureCategory":"setup","createdAtMs":1,)"
      R"("updatedAtMs":2,"addedLater":true})";
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    bool accepted;
  };
  const Case cases[] = {
      {"unknown key ignored", "", "", true},
      {"unknown state", R"("state":"failed")", R"("state":"stalled")", false},
      {"unknown failure category", R"("failureCategory":"setup")", R"("failureCategory":"disk")", false},
      {"receipt count below zero", R"("receiptCount":2)", R"("receiptCount":-1)", false},
      {"schema version too large", R"("schemaVersion":1)", R"("schemaVersion":65536)", false},
      {"missing required key", R"("title":"t",)", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = valid;
    if (!c.from.empty()) {
      text.replace(text.find(c.from), c.from.size(), c.to);
    }
    const auto json = foundation::read_json(text);
    ASSERT_TRUE(json.has_value()) << json.error().message;
    const auto record = foundation::read_json_value<ActivityRecord>(*json);
    EXPECT_EQ(record.has_value(), c.accepted);
    if (record) {
      EXPECT_EQ(record->state, ActivityState::failed);
      EXPECT_EQ(record->failure_category, ActivityFailureCategory::setup);
    }
  }
}

TEST(ActivityContractsTest, ParsesExactTextsOnly) {
  const std::pair<const char*, ActivityState> states[] = {
      {"queued", ActivityState::queued},
      {"routing", ActivityState::routing},
      {"running", ActivityState::running},
      {"verifying", ActivityState::verifying},
      {"waiting", ActivityState::waiting},
      {"completed", ActivityState::completed},
      {"failed", ActivityState::failed},
      {"recovery_required", ActivityState::recovery_required},
      {"cancelled", ActivityState::cancelled},
  };
  for (const auto& [text, state] : states) {
    EXPECT_EQ(parse_activity_state(text), state) << text;
    EXPECT_EQ(foundation::enum_text(state), text);
  }
  const std::pair<const char*, ActivityFailureCategory> categories[] = {
      {"routing", ActivityFailureCategory::routing},
      {"local_model", ActivityFailureCategory::local_model},
      {"cloud_service", ActivityFailureCategory::cloud_service},
      {"native_execution", ActivityFailureCategory::native_execution},
      {"persistence", ActivityFailureCategory::persistence},
      {"setup", ActivityFailureCategory::setup},
      {"unknown", ActivityFailureCategory::unknown},
  };
  for (const auto& [text, category] : categories) {
    EXPECT_EQ(parse_activity_failure_category(text), category) << text;
    EXPECT_EQ(foundation::enum_text(category), text);
  }
  for (const char* near_miss : {"", "Queued", " queued", "recovery-required", "cancelled\n"}) {
    EXPECT_EQ(parse_activity_state(near_miss), std::nullopt) << near_miss;
  }
  for (const char* near_miss : {"", "Setup", "local-model", "none", "null"}) {
    EXPECT_EQ(parse_activity_failure_category(near_miss), std::nullopt) << near_miss;
  }
}

}  // namespace
}  // namespace vask::activity
