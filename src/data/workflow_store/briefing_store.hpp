// The store side of the morning briefing: the cached briefing of one calendar day, and the
// material it is made from: the profiles and documents of the active projects and the schedule
// runs that finished in a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/workflow_store/workflow_store.hpp"

namespace vask::data::store::workflow_store {

inline constexpr std::size_t kDailyBriefingMaxBytes = 524288;

struct DailyBriefingRow {
  std::string date;
  std::string content_json;  // as saved, byte for byte
  std::int64_t synthesized_at_ms = 0;
};

struct ProjectBriefingMaterial {
  std::string evidence_id;  // "project-profile:" or "project-document:" + 24 hex digits
  std::string title;
  std::string text;
  std::string kind;  // "project_profile" or "project_document"
  std::int64_t updated_at_ms = 0;
};

struct OvernightWorkflowActivity {
  std::string evidence_id;  // "watchdog:" + 24 hex digits of the schedule run id's SHA-256
  std::string workflow_name;
  std::string source_expression;
  std::string state;
  std::string notification_state;
  std::int64_t scheduled_for_ms = 0;
  std::int64_t completed_at_ms = 0;
};

// The briefing cached for `date` (a real calendar day written YYYY-MM-DD, else
// "daily_briefing_date_invalid"), or none. Takes no lock.
std::expected<std::optional<DailyBriefingRow>, NativeDataError> load_daily_briefing(
    const WorkflowStore& store, std::string_view date);

// Caches `content` (1 to 524288 bytes of exactly one JSON value) for `date`, replacing the day's
// earlier briefing. Errors, checked before the lock: "daily_briefing_date_invalid",
// "daily_briefing_content_invalid" (size, then JSON), "daily_briefing_timestamp_invalid"
// (negative time); then "data_store_busy", "data_storage_failed". A failure keeps the day's
// earlier briefing.
std::expected<void, NativeDataError> save_daily_briefing(const WorkflowStore& store,
                                                         std::string_view date,
                                                         std::string_view content,
                                                         std::int64_t synthesized_at_ms);

// Every active project's profile (newest first, ties by id), then every document of an active
// project (likewise), untruncated. Errors: "data_storage_failed", no partial list.
std::expected<std::vector<ProjectBriefingMaterial>, NativeDataError>
collect_project_briefing_material(const WorkflowStore& store);

// The schedule runs completed in [start, end], newest completion first, ties by run id.
// "daily_briefing_watchdog_window_invalid" unless 0 <= start <= end.
std::expected<std::vector<OvernightWorkflowActivity>, NativeDataError>
collect_overnight_workflow_activity(const WorkflowStore& store, std::int64_t start_ms,
                                    std::int64_t end_ms);

}  // namespace vask::data::store::workflow_store
