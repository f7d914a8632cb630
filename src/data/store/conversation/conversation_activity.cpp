#include "data/store/conversation/conversation_activity.hpp"

#include <array>
#include <limits>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/record_enum.hpp"
#include "launch/activity_logger.hpp"

namespace vask::data::store {

namespace {

using activity::ActivityFailureCategory;
using activity::ActivityRecord;
using activity::ActivityState;
using ActivityOutcome = std::expected<ActivityRecord, NativeDataError>;

constexpr std::string_view kTransitionInvalid = "activity_transition_invalid";
constexpr std::string_view kIdentityConflict = "activity_identity_conflict";
constexpr std::string_view kEvidenceConflict = "activity_evidence_conflict";
constexpr std::string_view kEvidenceRequired = "activity_evidence_required";

constexpr std::int64_t kActivityListLimit = 200;

constexpr std::string_view kCandidatesSql =
    "SELECT a.activity_id,a.turn_id,a.session_id,"
    "CASE WHEN c.turn_id IS NOT NULL THEN 'completed' "
    "WHEN a.state='routing' AND r.turn_id IS NOT NULL THEN 'running' ELSE a.state END,"
    "CASE WHEN s.title_source='user' THEN s.title ELSE '' END,"
    "a.receipt_count,COALESCE(a.evidence_digest,c.result_digest),"
    "CASE WHEN c.turn_id IS NOT NULL THEN NULL ELSE a.failure_category END,"
    "a.created_at_ms,COALESCE(c.committed_at_ms,a.updated_at_ms) AS listed_at "
    "FROM activity_records a JOIN chat_sessions s ON s.session_id=a.session_id "
    "LEFT JOIN completed_turns c ON c.turn_id=a.turn_id "
    "LEFT JOIN accepted_turn_routing r ON r.turn_id=a.turn_id "
    "UNION ALL "
    "SELECT '',c.turn_id,c.session_id,'completed',"
    "CASE WHEN s.title_source='user' THEN s.title ELSE '' END,"
    "0,c.result_digest,NULL,c.committed_at_ms,c.committed_at_ms "
    "FROM completed_turns c JOIN chat_sessions s ON s.session_id=c.session_id "
    "WHERE NOT EXISTS(SELECT 1 FROM activity_records a WHERE a.turn_id=c.turn_id) "
    "ORDER BY listed_at DESC,1 LIMIT ?1";

constexpr std::string_view kLoadSql =
    "SELECT a.activity_id,a.turn_id,a.session_id,a.state,"
    "CASE WHEN s.title_source='user' THEN s.title ELSE '' END,"
    "a.receipt_count,a.evidence_digest,a.failure_category,a.created_at_ms,a.updated_at_ms "
    "FROM activity_records a JOIN chat_sessions s ON s.session_id=a.session_id "
    "WHERE a.turn_id=?1";

NativeDataError error(std::string_view code, std::string_view diagnostic) {
  return NativeDataError::make(code, diagnostic);
}

NativeDataError identity_conflict() {
  return error(kIdentityConflict, "chat activity is bound to a different session");
}

bool valid_identity(std::string_view id, std::string_view prefix) {
  return id.size() >= 5 && id.size() <= 160 && id.starts_with(prefix);
}

SqlResult<StoredChatActivity> stored_activity_row(const Statement& row) {
  StoredChatActivity stored;
  auto activity_id = row.column_text(0);
  auto turn_id = row.column_text(1);
  auto session_id = row.column_text(2);
  auto state = row.column_text(3);
  auto label = row.column_text(4);
  auto count = row.column_i64(5);
  auto digest = row.column_optional_text(6);
  auto category = row.column_optional_text(7);
  auto created = row.column_i64(8);
  auto updated = row.column_i64(9);
  for (const SqlError* failure :
       {activity_id ? nullptr : &activity_id.error(), turn_id ? nullptr : &turn_id.error(),
        session_id ? nullptr : &session_id.error(), state ? nullptr : &state.error(),
        label ? nullptr : &label.error(), count ? nullptr : &count.error(),
        digest ? nullptr : &digest.error(), category ? nullptr : &category.error(),
        created ? nullptr : &created.error(), updated ? nullptr : &updated.error()}) {
    if (failure != nullptr) return std::unexpected(*failure);
  }
  auto parsed_state = activity::parse_activity_state(*state);
  if (!parsed_state)
    return std::unexpected(SqlError::conversion(3, "TEXT", "unknown activity state"));
  if (category) {
    if (*category) {
      auto parsed = activity::parse_activity_failure_category(**category);
      if (!parsed) {
        return std::unexpected(SqlError::conversion(7, "TEXT", "unknown failure category"));
      }
      stored.failure_category = *parsed;
    }
  }
  if (*count < 0 || *count > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        SqlError::conversion(5, "INTEGER", "value is outside the unsigned 32-bit range"));
  }
  stored.activity_id = std::move(*activity_id);
  stored.turn_id = std::move(*turn_id);
  stored.session_id = std::move(*session_id);
  stored.state = *parsed_state;
  stored.label = std::move(*label);
  stored.receipt_count = static_cast<std::uint32_t>(*count);
  stored.evidence_digest = std::move(*digest);
  stored.created_at_ms = *created;
  stored.updated_at_ms = *updated;
  return stored;
}

std::expected<std::optional<StoredChatActivity>, NativeDataError> load_on(
    Connection& connection, std::string_view turn_id) {
  auto stored = query_single_row(connection, kLoadSql, stored_activity_row, turn_id);
  if (stored) return std::optional<StoredChatActivity>(std::move(*stored));
  if (stored.error().kind == SqlErrorKind::no_row) return std::optional<StoredChatActivity>();
  return std::unexpected(stored.error().storage());
}

// Re-reads a record after a write; absence is a postcondition failure with `diagnostic`.
ActivityOutcome reload(const DataStore& store, std::string_view turn_id,
                       std::string_view diagnostic) {
  auto stored = load_stored_chat_activity(store, turn_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored) return std::unexpected(error(kDataPostconditionFailed, diagnostic));
  return (*stored)->to_record();
}

template <class Result, class Body>
Result write_locked(const DataStore& store, Body&& body) {
  return with_write_locked_connection(
      store, std::forward<Body>(body), [](const AccessFailure& failure) -> Result {
        if (failure.reason == AccessFailureReason::write_lock_broken) {
          return std::unexpected(
              NativeDataError::make(kDataStoreBusy, kWriteLockUnavailableDiagnostic));
        }
        return std::unexpected(failure.error);
      });
}

// Compares a completed record with freshly verified evidence.
ActivityOutcome completed_if_unchanged(const StoredChatActivity& stored,
                                       const VerifiedEvidence& evidence) {
  if (stored.receipt_count == evidence.receipt_count &&
      stored.evidence_digest == evidence.evidence_digest) {
    return stored.to_record();
  }
  return std::unexpected(
      error(kEvidenceConflict, "completed chat activity no longer matches its persisted evidence"));
}

// The verdict of the store's verifier on `turn_id`; a store opened without one confirms nothing.
std::expected<VerifiedEvidence, NativeDataError> verify_on(const DataStore& store,
                                                           Connection& connection,
                                                           std::string_view turn_id,
                                                           std::string_view session_id) {
  const CompletedTurnVerifier& verify = store.completed_turn_verifier();
  if (!verify) {
    return std::unexpected(
        error(kEvidenceRequired, "the store was opened without a completed turn verifier"));
  }
  return verify(connection, turn_id, session_id);
}

std::expected<VerifiedEvidence, NativeDataError> verify_evidence(const DataStore& store,
                                                                 std::string_view turn_id,
                                                                 std::string_view session_id) {
  return with_connection(store, [&](Connection& connection) {
    return verify_on(store, connection, turn_id, session_id);
  });
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

ActivityRecord StoredChatActivity::to_record() const {
  ActivityRecord record;
  record.schema_version = 1;
  record.activity_id = activity_id;
  record.kind = activity::ActivityKind::chat_turn;
  record.state = state;
  record.title = label;
  record.session_id = session_id;
  record.result_target = activity::ActivityResultTarget::chat;
  record.receipt_count = receipt_count;
  record.evidence_digest = evidence_digest;
  record.failure_category = failure_category;
  record.created_at_ms = created_at_ms;
  record.updated_at_ms = updated_at_ms;
  return record;
}

std::string activity_id(std::string_view kind, std::string_view subject_id) {
  std::string material = "vask.zelk2.activity.v1";
  material.push_back('\0');
  material.append(kind);
  material.push_back('\0');
  material.append(subject_id);
  return "activity_" + foundation::sha256_hex(material).substr(0, 32);
}

bool legal_chat_transition(ActivityState from, ActivityState to) {
  using enum ActivityState;
  switch (from) {
    case queued:
      return to == routing;
    case routing:
      return to == running || to == verifying || to == failed;
    case running:
      return to == verifying || to == failed;
    case verifying:
      return to == failed;
    case failed:
    case recovery_required:
      return to == queued;
    default:
      return false;
  }
}

ActivityFailureCategory activity_failure_category(std::string_view code, std::string_view stage) {
  using enum ActivityFailureCategory;
  const std::string c = ascii_lower(code);
  const std::string s = ascii_lower(stage);
  if (contains_any(c, {"routing", "router"}) || s == "routing") return routing;
  if (contains_any(c, {"local_model"}) || s == "local_model") return local_model;
  if (contains_any(c, {"cloud", "credential", "provider"})) return cloud_service;
  if (contains_any(c, {"native", "tools", "capability", "postcondition", "execution"}) ||
      s == "execution") {
    return native_execution;
  }
  if (contains_any(c, {"persistence", "evidence"}) || c.starts_with("data_") ||
      contains_any(s, {"persistence"}) || s == "load") {
    return persistence;
  }
  if (contains_any(c, {"setup"}) || s == "preflight") return setup;
  return unknown;
}

std::expected<std::optional<StoredChatActivity>, NativeDataError> load_stored_chat_activity(
    const DataStore& store, std::string_view turn_id) {
  return with_connection(store,
                         [&](Connection& connection) { return load_on(connection, turn_id); });
}

std::expected<ActivityRecord, NativeDataError> transition_chat_activity(
    const DataStore& store, std::string_view turn_id, std::string_view session_id,
    ActivityState requested, std::optional<ActivityFailureCategory> category) {
  if (!valid_identity(turn_id, "turn_") || !valid_identity(session_id, "chat_")) {
    return std::unexpected(error("activity_identity_invalid", "chat activity identity is invalid"));
  }
  if (requested == ActivityState::completed) {
    return std::unexpected(
        error(kEvidenceRequired, "completed activity requires persisted receipt validation"));
  }
  if (category.has_value() != (requested == ActivityState::failed)) {
    return std::unexpected(
        error("activity_failure_invalid",
              "failed activity requires exactly one sanitized failure category"));
  }
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  const std::string id = activity_id("chat", turn_id);
  const std::string_view requested_text = foundation::enum_text(requested);
  const std::optional<std::string_view> category_text =
      category ? std::optional<std::string_view>(foundation::enum_text(*category)) : std::nullopt;

  // True when the stored state already was the requested one.
  using Written = std::expected<bool, NativeDataError>;
  Written written = write_locked<Written>(store, [&](Connection& connection) -> Written {
    SqlResult<Transaction> transaction = Transaction::begin(connection);
    if (!transaction) return std::unexpected(transaction.error().storage());
    struct Row {
      std::string session_id;
      std::string state;
    };
    auto row = query_single_row(
        connection, "SELECT session_id,state FROM activity_records WHERE turn_id=?1",
        [](const Statement& r) -> SqlResult<Row> {
          auto session = r.column_text(0);
          if (!session) return std::unexpected(std::move(session.error()));
          auto state = r.column_text(1);
          if (!state) return std::unexpected(std::move(state.error()));
          return Row{std::move(*session), std::move(*state)};
        },
        turn_id);
    SqlStatus ran;
    bool unchanged = false;
    if (!row) {
      if (row.error().kind != SqlErrorKind::no_row) {
        return std::unexpected(row.error().storage());
      }
      if (requested != ActivityState::queued) {
        return std::unexpected(
            error(kTransitionInvalid, "chat activity must begin in the queued state"));
      }
      SqlResult<Statement> insert = connection.prepare(
          "INSERT INTO activity_records(activity_id,turn_id,session_id,state,receipt_count,"
          "evidence_digest,failure_category,created_at_ms,updated_at_ms) "
          "VALUES(?1,?2,?3,'queued',0,NULL,NULL,?4,?4)");
      if (!insert) return std::unexpected(insert.error().storage());
      ran = insert->bind_all(id, turn_id, session_id, now_ms);
      if (ran) ran = insert->execute();
    } else {
      if (row->session_id != session_id) return std::unexpected(identity_conflict());
      auto stored = activity::parse_activity_state(row->state);
      if (!stored) {
        NativeDataError corrupt = NativeDataError::corrupt("activity_record", "state");
        return std::unexpected(std::move(corrupt));
      }
      if (*stored == requested) {
        unchanged = true;
      } else if (!legal_chat_transition(*stored, requested)) {
        return std::unexpected(error(
            kTransitionInvalid,
            "chat activity cannot move from " + row->state + " to " + std::string(requested_text)));
      } else {
        SqlResult<Statement> update = connection.prepare(
            "UPDATE activity_records SET state=?2,receipt_count=0,evidence_digest=NULL,"
            "failure_category=?3,updated_at_ms=?4 WHERE turn_id=?1 AND state=?5");
        if (!update) return std::unexpected(update.error().storage());
        ran = update->bind_all(turn_id, requested_text, category_text, now_ms,
                               std::string_view(row->state));
        if (ran) ran = update->execute();
      }
    }
    if (ran) ran = transaction->commit();
    if (!ran) return std::unexpected(ran.error().storage());
    return unchanged;
  });
  if (!written) return std::unexpected(std::move(written.error()));
  return reload(store, turn_id,
                *written ? "activity disappeared during idempotent replay"
                         : "activity transition was not readable after commit");
}

std::expected<ActivityRecord, NativeDataError> begin_chat_activity(const DataStore& store,
                                                                   std::string_view turn_id,
                                                                   std::string_view session_id) {
  auto stored = load_stored_chat_activity(store, turn_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored && (*stored)->session_id != session_id) {
    return std::unexpected(identity_conflict());
  }
  if (!*stored || (*stored)->state != ActivityState::completed) {
    return transition_chat_activity(store, turn_id, session_id, ActivityState::queued,
                                    std::nullopt);
  }
  auto evidence = verify_evidence(store, turn_id, session_id);
  if (!evidence) return std::unexpected(std::move(evidence.error()));
  return completed_if_unchanged(**stored, *evidence);
}

std::expected<ActivityRecord, NativeDataError> complete_chat_activity_from_persisted_turn(
    const DataStore& store, std::string_view turn_id, std::string_view session_id) {
  auto evidence = verify_evidence(store, turn_id, session_id);
  if (!evidence) return std::unexpected(std::move(evidence.error()));
  auto stored = load_stored_chat_activity(store, turn_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored) {
    return std::unexpected(
        error(kTransitionInvalid, "completed chat activity has no native lifecycle record"));
  }
  if ((*stored)->session_id != session_id) return std::unexpected(identity_conflict());
  if ((*stored)->state == ActivityState::completed) {
    return completed_if_unchanged(**stored, *evidence);
  }
  if ((*stored)->state != ActivityState::verifying) {
    return std::unexpected(
        error(kTransitionInvalid, "chat activity must be verifying before it can complete"));
  }
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  using Done = std::expected<void, NativeDataError>;
  Done done = write_locked<Done>(store, [&](Connection& connection) -> Done {
    SqlResult<Statement> update = connection.prepare(
        "UPDATE activity_records SET state='completed',receipt_count=?2,evidence_digest=?3,"
        "failure_category=NULL,updated_at_ms=?4 WHERE turn_id=?1 AND state='verifying'");
    if (!update) return std::unexpected(update.error().storage());
    SqlStatus ran = update->bind_all(turn_id, std::int64_t{evidence->receipt_count},
                                     std::string_view(evidence->evidence_digest), now_ms);
    if (ran) ran = update->execute();
    if (!ran) return std::unexpected(ran.error().storage());
    if (connection.changes() != 1) {
      return std::unexpected(error("activity_transition_conflict",
                                   "chat activity changed before completion was committed"));
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return reload(store, turn_id, "completed activity was not readable after commit");
}

std::expected<std::uint64_t, NativeDataError> recover_activity_after_restart(
    const DataStore& store) {
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  using Count = std::expected<std::uint64_t, NativeDataError>;
  return write_locked<Count>(store, [&](Connection& connection) -> Count {
    SqlResult<Statement> update = connection.prepare(
        "UPDATE activity_records SET state='recovery_required',failure_category=NULL,"
        "receipt_count=0,evidence_digest=NULL,updated_at_ms=?1 "
        "WHERE state IN ('queued','routing','running','verifying')");
    if (!update) return std::unexpected(update.error().storage());
    SqlStatus ran = update->bind_all(now_ms);
    if (ran) ran = update->execute();
    if (!ran) return std::unexpected(ran.error().storage());
    return static_cast<std::uint64_t>(connection.changes());
  });
}

std::expected<std::uint64_t, NativeDataError> run_activity_recovery_stage(
    const DataStore& store, const foundation::Json& more_fields) {
  auto recovered = recover_activity_after_restart(store);
  if (!recovered) return recovered;
  foundation::Json fields{{"recoveryRequiredActivities", *recovered}};
  for (const auto& [key, value] : more_fields.items()) fields[key] = value;
  launch::ActivityLogger::record_best_effort(store.activity_logger(),
                                             launch::ActivityLogLevel::info, "workflow.recovery",
                                             "workflow.recovered", fields);
  return recovered;
}

std::expected<std::vector<ActivityRecord>, NativeDataError> list_chat_activity_records(
    const DataStore& store) {
  using Listed = std::expected<std::vector<ActivityRecord>, NativeDataError>;
  return with_connection(store, [&store](Connection& connection) -> Listed {
    SqlResult<Statement> statement = connection.prepare(kCandidatesSql);
    if (!statement) return std::unexpected(statement.error().storage());
    if (SqlStatus bound = statement->bind_all(kActivityListLimit); !bound) {
      return std::unexpected(bound.error().storage());
    }
    auto candidates = collect_rows(*statement, stored_activity_row);
    if (!candidates) return std::unexpected(std::move(candidates.error()));
    std::vector<ActivityRecord> records;
    records.reserve(candidates->size());
    for (StoredChatActivity& candidate : *candidates) {
      if (candidate.activity_id.empty())
        candidate.activity_id = activity_id("chat", candidate.turn_id);
      if (candidate.state == ActivityState::completed) {
        auto evidence = verify_on(store, connection, candidate.turn_id, candidate.session_id);
        if (evidence && candidate.evidence_digest == evidence->evidence_digest) {
          candidate.receipt_count = evidence->receipt_count;
        } else {
          candidate.state = ActivityState::recovery_required;
          candidate.receipt_count = 0;
          candidate.evidence_digest.reset();
        }
      }
      records.push_back(candidate.to_record());
    }
    return records;
  });
}

}  // namespace vask::data::store
