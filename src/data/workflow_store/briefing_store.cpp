#include "data/workflow_store/briefing_store.hpp"

#include <chrono>
#include <tuple>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/workflow_store/workflow_rows.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"

namespace vask::data::store::workflow_store {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digits(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// Exactly ten characters YYYY-MM-DD naming a day that exists.
bool is_calendar_date(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!is_digit(date[i])) return false;
  }
  const std::chrono::year_month_day day{std::chrono::year(digits(date.substr(0, 4))),
                                        std::chrono::month(digits(date.substr(5, 2))),
                                        std::chrono::day(digits(date.substr(8, 2)))};
  return day.ok();
}

std::expected<void, NativeDataError> check_date(std::string_view date) {
  if (is_calendar_date(date)) return {};
  return std::unexpected(
      NativeDataError::make("daily_briefing_date_invalid",
                            "the daily briefing date must be a real ISO calendar date"));
}

std::string evidence_id(std::string_view prefix, std::string_view subject) {
  return std::string(prefix) + foundation::sha256_hex(subject).substr(0, 24);
}

SqlResult<ProjectBriefingMaterial> profile_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, std::string, std::string, std::string,
                              std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  const auto& [project_id, name, description, instructions, scratchpad, updated_at] = *columns;
  return ProjectBriefingMaterial{
      evidence_id("project-profile:", project_id), name,
      "Project: " + name + "\nDescription: " + description + "\nInstructions: " + instructions +
          "\nScratchpad:\n" + scratchpad,
      "project_profile", updated_at};
}

SqlResult<ProjectBriefingMaterial> document_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, std::string, std::string, std::string,
                              std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  const auto& [document_id, project_name, display_name, markdown, sha256, updated_at] = *columns;
  return ProjectBriefingMaterial{
      evidence_id("project-document:", document_id), project_name + ": " + display_name,
      "Project: " + project_name + "\nDocument: " + display_name +
          "\nStored content SHA-256: " + sha256 + "\n\n" + markdown,
      "project_document", updated_at};
}

SqlResult<OvernightWorkflowActivity> overnight_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, std::string, std::string, std::string,
                              std::int64_t, std::int64_t>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [run_id, name, expression, state, notification, scheduled_for, completed_at] = *columns;
  return OvernightWorkflowActivity{evidence_id("watchdog:", run_id), std::move(name),
                                   std::move(expression),            std::move(state),
                                   std::move(notification),          scheduled_for,
                                   completed_at};
}

}  // namespace

std::expected<std::optional<DailyBriefingRow>, NativeDataError> load_daily_briefing(
    const WorkflowStore& store, std::string_view date) {
  using Loaded = std::expected<std::optional<DailyBriefingRow>, NativeDataError>;
  if (auto checked = check_date(date); !checked) return std::unexpected(checked.error());
  return with_connection(store.data(), [&](Connection& connection) -> Loaded {
    auto row = query_single_row(
        connection,
        "SELECT date,content_json,synthesized_at_ms FROM daily_briefings WHERE date=?1",
        [](const Statement& statement) {
          return read_record<DailyBriefingRow>(statement, &DailyBriefingRow::date,
                                               &DailyBriefingRow::content_json,
                                               &DailyBriefingRow::synthesized_at_ms);
        },
        date);
    if (!row) {
      if (row.error().kind == SqlErrorKind::no_row) return std::optional<DailyBriefingRow>();
      return std::unexpected(row.error().storage());
    }
    return std::optional<DailyBriefingRow>(std::move(*row));
  });
}

std::expected<void, NativeDataError> save_daily_briefing(const WorkflowStore& store,
                                                         std::string_view date,
                                                         std::string_view content,
                                                         std::int64_t synthesized_at_ms) {
  using Done = std::expected<void, NativeDataError>;
  if (auto checked = check_date(date); !checked) return checked;
  if (content.empty() || content.size() > kDailyBriefingMaxBytes) {
    return std::unexpected(
        NativeDataError::make("daily_briefing_content_invalid",
                              "the daily briefing is outside the encrypted cache size contract"));
  }
  if (!foundation::read_json(content)) {
    return std::unexpected(NativeDataError::make(
        "daily_briefing_content_invalid", "the daily briefing cache payload is not valid JSON"));
  }
  if (synthesized_at_ms < 0) {
    return std::unexpected(NativeDataError::make("daily_briefing_timestamp_invalid",
                                                 "the daily briefing timestamp is invalid"));
  }
  return with_write_guard(store, [&](Connection& connection) -> Done {
    SqlStatus saved = execute_bound(
        connection,
        "INSERT INTO daily_briefings(date,content_json,synthesized_at_ms) VALUES(?1,?2,?3) "
        "ON CONFLICT(date) DO UPDATE SET content_json=excluded.content_json,"
        "synthesized_at_ms=excluded.synthesized_at_ms",
        date, content, synthesized_at_ms);
    if (!saved) return std::unexpected(saved.error().storage());
    return {};
  });
}

std::expected<std::vector<ProjectBriefingMaterial>, NativeDataError>
collect_project_briefing_material(const WorkflowStore& store) {
  using Collected = std::expected<std::vector<ProjectBriefingMaterial>, NativeDataError>;
  return with_connection(store.data(), [](Connection& connection) -> Collected {
    auto profiles_statement = prepare_bound(
        connection,
        "SELECT p.project_id,p.name,p.description,p.instructions,COALESCE(s.markdown,''),"
        "MAX(p.updated_at_ms,COALESCE(s.updated_at_ms,0)) FROM projects p LEFT JOIN "
        "project_scratchpads s ON s.project_id=p.project_id WHERE p.archived_at_ms IS NULL "
        "ORDER BY p.updated_at_ms DESC,p.project_id");
    if (!profiles_statement) return std::unexpected(profiles_statement.error().storage());
    auto material = collect_rows(*profiles_statement, profile_row);
    if (!material) return material;
    auto documents_statement = prepare_bound(
        connection,
        "SELECT d.document_id,p.name,d.display_name,d.extracted_markdown,d.sha256,"
        "d.updated_at_ms FROM project_documents d JOIN projects p ON p.project_id=d.project_id "
        "WHERE p.archived_at_ms IS NULL ORDER BY d.updated_at_ms DESC,d.document_id");
    if (!documents_statement) return std::unexpected(documents_statement.error().storage());
    auto documents = collect_rows(*documents_statement, document_row);
    if (!documents) return documents;
    material->insert(material->end(), std::make_move_iterator(documents->begin()),
                     std::make_move_iterator(documents->end()));
    return material;
  });
}

std::expected<std::vector<OvernightWorkflowActivity>, NativeDataError>
collect_overnight_workflow_activity(const WorkflowStore& store, std::int64_t start_ms,
                                    std::int64_t end_ms) {
  using Collected = std::expected<std::vector<OvernightWorkflowActivity>, NativeDataError>;
  if (start_ms < 0 || end_ms < start_ms) {
    return std::unexpected(NativeDataError::make("daily_briefing_watchdog_window_invalid",
                                                 "the overnight watchdog window is invalid"));
  }
  return with_connection(store.data(), [&](Connection& connection) -> Collected {
    auto statement = prepare_bound(
        connection,
        "SELECT sr.schedule_run_id,w.name,s.source_expression,sr.state,sr.notification_state,"
        "sr.scheduled_for_ms,sr.completed_at_ms FROM schedule_runs sr JOIN schedules s ON "
        "s.schedule_id=sr.schedule_id JOIN workflow_routines r ON r.routine_id=s.routine_id "
        "JOIN workflows w ON w.workflow_id=r.workflow_id WHERE sr.completed_at_ms>=?1 AND "
        "sr.completed_at_ms<=?2 ORDER BY sr.completed_at_ms DESC,sr.schedule_run_id",
        start_ms, end_ms);
    if (!statement) return std::unexpected(statement.error().storage());
    return collect_rows(*statement, overnight_row);
  });
}

}  // namespace vask::data::store::workflow_store
