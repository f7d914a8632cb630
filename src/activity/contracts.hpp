// The shared record of one entry of the activity list (a chat turn or a workflow run) and its
// enumerations. Written as compact JSON with every key present, absent optionals as null.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::activity {

enum class ActivityKind { chat_turn, workflow_run };

constexpr auto enum_texts(ActivityKind) {
  using enum ActivityKind;
  return std::to_array<foundation::EnumText<ActivityKind>>({{chat_turn, "chat_turn"},
                                                            {workflow_run, "workflow_run"}});
}

enum class ActivityState {
  queued,
  routing,
  running,
  verifying,
  waiting,
  completed,
  failed,
  recovery_required,
  cancelled,
};

constexpr auto enum_texts(ActivityState) {
  using enum ActivityState;
  return std::to_array<foundation::EnumText<ActivityState>>({{queued, "queued"},
                                                             {routing, "routing"},
                                                             {running, "running"},
                                                             {verifying, "verifying"},
                                                             {waiting, "waiting"},
                                                             {completed, "completed"},
                                                             {failed, "failed"},
                                                             {recovery_required, "recovery_required"},
                                                             {cancelled, "cancelled"}});
}

enum class ActivityFailureCategory {
  routing,
  local_model,
  cloud_service,
  native_execution,
  persistence,
  setup,
  unknown,
};

constexpr auto enum_texts(ActivityFailureCategory) {
  using enum ActivityFailureCategory;
  return std::to_array<foundation::EnumText<ActivityFailureCategory>>(
      {{routing, "routing"},
       {local_model, "local_model"},
       {cloud_service, "cloud_service"},
       {native_execution, "native_execution"},
       {persistence, "persistence"},
       {setup, "setup"},
       {unknown, "unknown"}});
}

enum class ActivityResultTarget { chat, workflows };

constexpr auto enum_texts(ActivityResultTarget) {
  using enum ActivityResultTarget;
  return std::to_array<foundation::EnumText<ActivityResultTarget>>({{chat, "chat"},
                                                                    {workflows, "workflows"}});
}

// The state whose text is exactly `text`, or nothing.
std::optional<ActivityState> parse_activity_state(std::string_view text);

// The failure category whose text is exactly `text`, or nothing.
std::optional<ActivityFailureCategory> parse_activity_failure_category(std::string_view text);

struct ActivityRecord {
  std::uint16_t schema_version = 1;
  std::string activity_id;
  ActivityKind kind = ActivityKind::chat_turn;
  ActivityState state = ActivityState::queued;
  std::string title;
  std::optional<std::string> session_id;
  std::optional<std::string> workflow_id;
  std::optional<std::string> workflow_instance_id;
  ActivityResultTarget result_target = ActivityResultTarget::chat;
  std::uint32_t receipt_count = 0;
  std::optional<std::string> evidence_digest;
  std::optional<ActivityFailureCategory> failure_category;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;

  friend bool operator==(const ActivityRecord&, const ActivityRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ActivityRecord;
    return open_record("ActivityRecord",
                       required(&T::schema_version, "schemaVersion"),
                       required(&T::activity_id, "activityId"),
                       required(&T::kind, "kind"),
                       required(&T::state, "state"),
                       required(&T::title, "title"),
                       optional(&T::session_id, "sessionId"),
                       optional(&T::workflow_id, "workflowId"),
                       optional(&T::workflow_instance_id, "workflowInstanceId"),
                       required(&T::result_target, "resultTarget"),
                       required(&T::receipt_count, "receiptCount"),
                       optional(&T::evidence_digest, "evidenceDigest"),
                       optional(&T::failure_category, "failureCategory"),
                       required(&T::created_at_ms, "createdAtMs"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

}  // namespace vask::activity
