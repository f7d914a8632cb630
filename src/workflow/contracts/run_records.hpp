// The records of workflow runs as the commands answer them: the stored run instance and its list
// view, the engine's execution report, the run and run-view answers with their step records and
// output summaries, the outcome of a due routine and a staged deletion. Every member is always
// written, absent optionals as null.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/workflow_records.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_tagged.hpp"
#include "workflow/contracts/compiled_workflow_graph.hpp"

namespace vask::workflow::contracts {

struct WorkflowInstanceRecord {
  std::string instance_id;
  std::string workflow_id;
  std::uint32_t workflow_version = 1;
  std::string origin_turn_id;
  std::string decision_digest;
  std::string capability_manifest_version;
  std::string run_key;
  WorkflowInstanceStatus status = WorkflowInstanceStatus::pending;
  std::optional<std::string> current_step_id;
  std::optional<foundation::Json> output;
  std::optional<WorkflowPauseReason> pause_reason;
  std::optional<std::string> error_code;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;
  std::optional<std::int64_t> completed_at_ms;
  bool replayed = false;

  friend bool operator==(const WorkflowInstanceRecord&, const WorkflowInstanceRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowInstanceRecord;
    return closed_record(
        "WorkflowInstanceRecord", required(&T::instance_id, "instanceId"),
        required(&T::workflow_id, "workflowId"), required(&T::workflow_version, "workflowVersion"),
        required(&T::origin_turn_id, "originTurnId"),
        required(&T::decision_digest, "decisionDigest"),
        required(&T::capability_manifest_version, "capabilityManifestVersion"),
        required(&T::run_key, "runKey"), required(&T::status, "status"),
        optional(&T::current_step_id, "currentStepId"), optional(&T::output, "output"),
        optional(&T::pause_reason, "pauseReason"), optional(&T::error_code, "errorCode"),
        required(&T::created_at_ms, "createdAtMs"), required(&T::updated_at_ms, "updatedAtMs"),
        optional(&T::completed_at_ms, "completedAtMs"), required(&T::replayed, "replayed"));
  }
};

// The list view of a run, copied from its instance record.
struct WorkflowRunSummary {
  std::string instance_id;
  std::string workflow_id;
  std::uint32_t workflow_version = 1;
  WorkflowInstanceStatus status = WorkflowInstanceStatus::pending;
  std::optional<std::string> current_step_id;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;
  std::optional<std::int64_t> completed_at_ms;
  bool replayed = false;

  static WorkflowRunSummary of(const WorkflowInstanceRecord& instance);

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowRunSummary;
    return closed_record(
        "WorkflowRunSummary", required(&T::instance_id, "instanceId"),
        required(&T::workflow_id, "workflowId"), required(&T::workflow_version, "workflowVersion"),
        required(&T::status, "status"), optional(&T::current_step_id, "currentStepId"),
        required(&T::created_at_ms, "createdAtMs"), required(&T::updated_at_ms, "updatedAtMs"),
        optional(&T::completed_at_ms, "completedAtMs"), required(&T::replayed, "replayed"));
  }
};

struct WorkflowExecutionReport {
  WorkflowInstanceRecord instance;
  std::vector<execution::receipts::NativeReceipt> receipts;
  std::vector<foundation::Json> ephemeral_tool_results;
  std::uint64_t replayed_receipt_count = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowExecutionReport;
    return closed_record("WorkflowExecutionReport", required(&T::instance, "instance"),
                         required(&T::receipts, "receipts"),
                         required(&T::ephemeral_tool_results, "ephemeralToolResults"),
                         required(&T::replayed_receipt_count, "replayedReceiptCount"));
  }
};

struct WorkflowRunCommandResult {
  WorkflowRunSummary instance;
  std::uint64_t receipt_count = 0;
  std::uint64_t replayed_receipt_count = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowRunCommandResult;
    return closed_record("WorkflowRunCommandResult", required(&T::instance, "instance"),
                         required(&T::receipt_count, "receiptCount"),
                         required(&T::replayed_receipt_count, "replayedReceiptCount"));
  }
};

struct WorkflowFolderItemSummary {
  std::string name;
  std::string kind;
  std::uint64_t bytes = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowFolderItemSummary;
    return closed_record("WorkflowFolderItemSummary", required(&T::name, "name"),
                         required(&T::kind, "kind"), required(&T::bytes, "bytes"));
  }
};

struct WorkflowResearchSourceSummary {
  std::string title;
  std::string domain;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowResearchSourceSummary;
    return closed_record("WorkflowResearchSourceSummary", required(&T::title, "title"),
                         required(&T::domain, "domain"));
  }
};

enum class WorkflowStepOutputKind { folder_list, public_research, created_document };

constexpr auto enum_texts(WorkflowStepOutputKind) {
  using enum WorkflowStepOutputKind;
  return std::to_array<foundation::EnumText<WorkflowStepOutputKind>>(
      {{folder_list, "folder_list"},
       {public_research, "public_research"},
       {created_document, "created_document"}});
}

struct FolderListOutput {
  std::uint64_t entry_count = 0;
  std::vector<WorkflowFolderItemSummary> items;
  bool truncated = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FolderListOutput;
    return closed_record("FolderListOutput", required(&T::entry_count, "entryCount"),
                         required(&T::items, "items"), required(&T::truncated, "truncated"));
  }
};

struct PublicResearchOutput {
  std::uint64_t source_count = 0;
  std::vector<WorkflowResearchSourceSummary> sources;
  bool truncated = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = PublicResearchOutput;
    return closed_record("PublicResearchOutput", required(&T::source_count, "sourceCount"),
                         required(&T::sources, "sources"), required(&T::truncated, "truncated"));
  }
};

struct CreatedDocumentOutput {
  std::string display_name;
  std::string format;
  std::uint64_t byte_count = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CreatedDocumentOutput;
    return closed_record("CreatedDocumentOutput", required(&T::display_name, "displayName"),
                         required(&T::format, "format"), required(&T::byte_count, "byteCount"));
  }
};

// In the order of WorkflowStepOutputKind; written with "kind" first.
using WorkflowStepOutputSummary =
    std::variant<FolderListOutput, PublicResearchOutput, CreatedDocumentOutput>;

}  // namespace vask::workflow::contracts

namespace vask::foundation::record_detail {

template <>
inline Json write_from(const workflow::contracts::WorkflowStepOutputSummary& value) {
  return write_tagged_variant<workflow::contracts::WorkflowStepOutputKind>(value);
}

}  // namespace vask::foundation::record_detail

namespace vask::workflow::contracts {

struct WorkflowProductStepRecord {
  std::string step_id;
  std::uint64_t ordinal = 0;
  std::string capability_id;
  WorkflowStepState state = WorkflowStepState::pending;
  std::optional<WorkflowPauseReason> pause_reason;
  std::vector<std::string> missing_fields;
  std::optional<execution::receipts::NativeReceiptStatus> receipt_status;
  std::optional<std::string> receipt_digest;
  std::optional<WorkflowStepOutputSummary> output_summary;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowProductStepRecord;
    return closed_record(
        "WorkflowProductStepRecord", required(&T::step_id, "stepId"),
        required(&T::ordinal, "ordinal"), required(&T::capability_id, "capabilityId"),
        required(&T::state, "state"), optional(&T::pause_reason, "pauseReason"),
        required(&T::missing_fields, "missingFields"),
        optional(&T::receipt_status, "receiptStatus"),
        optional(&T::receipt_digest, "receiptDigest"),
        optional(&T::output_summary, "outputSummary"));
  }
};

struct WorkflowRunDetail {
  WorkflowRunSummary instance;
  std::vector<WorkflowProductStepRecord> steps;
  std::uint64_t receipt_count = 0;
  foundation::Json missing_field_schemas;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = WorkflowRunDetail;
    return closed_record("WorkflowRunDetail", required(&T::instance, "instance"),
                         required(&T::steps, "steps"), required(&T::receipt_count, "receiptCount"),
                         required(&T::missing_field_schemas, "missingFieldSchemas"));
  }
};

struct DueRoutineRunReport {
  std::string routine_id;
  std::optional<WorkflowExecutionReport> report;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DueRoutineRunReport;
    return closed_record("DueRoutineRunReport", required(&T::routine_id, "routineId"),
                         optional(&T::report, "report"));
  }
};

// A staged deletion. Read back from the mutation journal: all three members required, a member
// given twice refused, unknown members skipped.
struct RecoverableWorkflowDeletionRecord {
  data::WorkflowRecord workflow;
  std::int64_t deleted_at_ms = 0;
  std::int64_t purge_after_ms = 0;

  friend bool operator==(const RecoverableWorkflowDeletionRecord&,
                         const RecoverableWorkflowDeletionRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RecoverableWorkflowDeletionRecord;
    return open_record("RecoverableWorkflowDeletionRecord", required(&T::workflow, "workflow"),
                       required(&T::deleted_at_ms, "deletedAtMs"),
                       required(&T::purge_after_ms, "purgeAfterMs"));
  }
};

}  // namespace vask::workflow::contracts
