#include "workflow/contracts/command_requests.hpp"
#include "workflow/contracts/run_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"

namespace vask::workflow::contracts {
namespace {

using foundation::Json;

template <class T>
foundation::Result<T> read(const char* text) {
  return foundation::read_json_value<T>(Json::parse(text));
}

template <class T>
std::string text_of(const T& value) {
  return foundation::write_compact_json(foundation::write_json_value(value));
}

TEST(WorkflowCommandRequestsTest, ReadTheirMembersAndDefaults) {
  const auto create = read<CreateWorkflowRequest>(
      R"({"operationId":"op","name":"n","steps":[{"capabilityId":"files.read"}]})");
  ASSERT_TRUE(create) << create.error().message;
  EXPECT_EQ(create->description, "");
  EXPECT_FALSE(create->project_id);
  EXPECT_EQ(create->steps.at(0).arguments, Json::object());
  EXPECT_TRUE(read<CreateWorkflowRequest>(R"({"operationId":"op","projectId":null,"name":"n","steps":[]})"));

  const auto run = read<RunWorkflowRequest>(R"(["op","workflow_1",4294967295])");
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->workflow_version, 4294967295u);
  EXPECT_TRUE(read<DuplicateWorkflowRequest>(R"({"operationId":"o","workflowId":"w","workflowVersion":0})"));

  const auto resume = read<ResumeWorkflowRequest>(R"({"instanceId":"i","stepId":"s","arguments":null})");
  ASSERT_TRUE(resume) << resume.error().message;
  EXPECT_TRUE(resume->arguments.is_null());

  const auto routine = read<CreateWorkflowRoutineRequest>(
      R"({"operationId":"o","workflowId":"w","workflowVersion":1,)"
      R"("schedule":{"kind":"once","runAtMs":9},"watchdogCondition":null})");
  ASSERT_TRUE(routine) << routine.error().message;
  EXPECT_EQ(std::get<OnceSchedule>(routine->schedule).run_at_ms, 9);
  EXPECT_FALSE(routine->watchdog_condition);
}

TEST(WorkflowCommandRequestsTest, RefuseWhatTheirTablesDoNotAllow) {
  struct Refusal {
    std::string message;
    const char* expected;
  };
  const Refusal refusals[] = {
      {read<CreateWorkflowRequest>(R"({"operationId":"op","name":"n","description":null,"steps":[]})")
           .error().message,
       "invalid type: null, expected a string"},
      {read<CreateWorkflowRequest>(R"({"operationId":"op","projectId":5,"name":"n","steps":[]})")
           .error().message,
       "invalid type: integer `5`, expected a string"},
      {read<DeleteWorkflowRequest>(R"({"operationId":"op","workflowId":"w","force":true})")
           .error().message,
       "unknown field `force`, expected `operationId` or `workflowId`"},
      {read<RunWorkflowRequest>(R"({"operationId":"o","workflowId":"w","workflowVersion":1.0})")
           .error().message,
       "invalid type: floating point `1.0`, expected u32"},
      {read<RunWorkflowRequest>(R"({"operationId":"o","workflowId":"w","workflowVersion":-1})")
           .error().message,
       "invalid value: integer `-1`, expected u32"},
      {read<RunWorkflowRequest>(R"({"operationId":"o","workflowId":"w","workflowVersion":4294967296})")
           .error().message,
       "invalid value: integer `4294967296`, expected u32"},
      {read<RunWorkflowRequest>(R"(["o","w"])").error().message,
       "invalid length 2, expected struct RunWorkflowRequest with 3 elements"},
      {read<ResumeWorkflowRequest>(R"({"instanceId":"i","stepId":"s"})").error().message,
       "missing field `arguments`"},
  };
  for (const Refusal& refusal : refusals) EXPECT_EQ(refusal.message, refusal.expected);
}

TEST(WorkflowRunRecordsTest, WriteEveryMemberWithAbsentOnesAsNull) {
  WorkflowInstanceRecord instance;
  instance.instance_id = "workflow_instance_1";
  instance.workflow_id = "workflow_1";
  instance.status = WorkflowInstanceStatus::paused;
  instance.created_at_ms = 5;
  instance.updated_at_ms = 6;
  EXPECT_EQ(text_of(instance),
            R"({"instanceId":"workflow_instance_1","workflowId":"workflow_1","workflowVersion":1,)"
            R"("originTurnId":"","decisionDigest":"","capabilityManifestVersion":"","runKey":"",)"
            R"("status":"paused","currentStepId":null,"output":null,"pauseReason":null,)"
            R"("errorCode":null,"createdAtMs":5,"updatedAtMs":6,"completedAtMs":null,)"
            R"("replayed":false})");
  EXPECT_EQ(text_of(WorkflowRunSummary::of(instance)),
            R"({"instanceId":"workflow_instance_1","workflowId":"workflow_1","workflowVersion":1,)"
            R"("status":"paused","currentStepId":null,"createdAtMs":5,"updatedAtMs":6,)"
            R"("completedAtMs":null,"replayed":false})");
  EXPECT_EQ(text_of(DueRoutineRunReport{"routine_1", std::nullopt}),
            R"({"routineId":"routine_1","report":null})");
}

TEST(WorkflowRunRecordsTest, OutputSummariesCarryTruncatedOnlyWhereTheirKindHasIt) {
  WorkflowProductStepRecord step;
  step.step_id = "s";
  step.output_summary = FolderListOutput{1, {{"a.txt", "file", 3}}, false};
  EXPECT_EQ(text_of(step),
            R"({"stepId":"s","ordinal":0,"capabilityId":"","state":"pending","pauseReason":null,)"
            R"("missingFields":[],"receiptStatus":null,"receiptDigest":null,"outputSummary":)"
            R"({"kind":"folder_list","entryCount":1,"items":[{"name":"a.txt","kind":"file",)"
            R"("bytes":3}],"truncated":false}})");
  EXPECT_EQ(text_of(WorkflowStepOutputSummary{PublicResearchOutput{0, {}, true}}),
            R"({"kind":"public_research","sourceCount":0,"sources":[],"truncated":true})");
  EXPECT_EQ(text_of(WorkflowStepOutputSummary{CreatedDocumentOutput{"Plan", "docx", 10}}),
            R"({"kind":"created_document","displayName":"Plan","format":"docx","byteCount":10})");
}

TEST(RecoverableWorkflowDeletionRecordTest, ReadsBackWhatItWritesAndSkipsUnknownMembers) {
  RecoverableWorkflowDeletionRecord deletion;
  deletion.workflow.workflow_id = "workflow_1";
  deletion.workflow.state = "ready";
  deletion.deleted_at_ms = 10;
  deletion.purge_after_ms = 20;
  Json value = foundation::write_json_value(deletion);
  value["later"] = true;
  const auto read_back = foundation::read_json_value<RecoverableWorkflowDeletionRecord>(value);
  ASSERT_TRUE(read_back) << read_back.error().message;
  EXPECT_EQ(*read_back, deletion);
  EXPECT_FALSE(foundation::read_json_value<RecoverableWorkflowDeletionRecord>(
      Json::parse(R"({"deletedAtMs":1,"purgeAfterMs":2})")));
}

}  // namespace
}  // namespace vask::workflow::contracts
