// The durable activity record of every chat turn (table activity_records) and its state machine:
// queued -> routing -> running/verifying -> completed, failed from the working states, and back to
// queued from failed or recovery_required so the same turn id can run again. A record becomes
// completed only when the turn's persisted evidence verifies, by the verifier the store was opened
// with (StoreOptions); a store opened without one fails every such check with
// "activity_evidence_required". A restart marks every record left mid-way as recovery_required.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activity/contracts.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "foundation/json.hpp"

namespace vask::data::store {

// One activity row as read back, with the chat's title as label when the user or automatic
// naming gave it one.
struct StoredChatActivity {
  std::string activity_id;
  std::string turn_id;
  std::string session_id;
  std::string label;
  std::optional<std::string> evidence_digest;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;
  std::uint32_t receipt_count = 0;
  std::optional<activity::ActivityFailureCategory> failure_category;
  activity::ActivityState state = activity::ActivityState::queued;

  // The shared record: kind chat_turn, result target chat, no workflow ids.
  activity::ActivityRecord to_record() const;
};

// "activity_" and the first 32 hex digits of SHA-256("vask.zelk2.activity.v1" NUL kind NUL
// subject). Kind "chat" with the turn id, or "workflow" with the instance id.
std::string activity_id(std::string_view kind, std::string_view subject_id);

// Whether a stored chat activity may move from `from` to `to` (completed is never a target).
bool legal_chat_transition(activity::ActivityState from, activity::ActivityState to);

// The sanitized category of a failure, from its code and stage (ASCII case ignored).
activity::ActivityFailureCategory activity_failure_category(std::string_view code,
                                                            std::string_view stage);

// The row of `turn_id` joined with its chat, or none. A state or category that does not parse is
// "data_storage_failed".
std::expected<std::optional<StoredChatActivity>, NativeDataError> load_stored_chat_activity(
    const DataStore& store, std::string_view turn_id);

// Moves the turn's record to `requested` (queued creates it). `category` is required exactly for
// failed. Asking for the stored state changes nothing; completed is "activity_evidence_required".
// Errors: "activity_identity_invalid", "activity_failure_invalid", "activity_identity_conflict",
// "activity_transition_invalid", "data_store_busy", "data_corrupt", "data_storage_failed".
std::expected<activity::ActivityRecord, NativeDataError> transition_chat_activity(
    const DataStore& store, std::string_view turn_id, std::string_view session_id,
    activity::ActivityState requested, std::optional<activity::ActivityFailureCategory> category);

// Creates the queued record, or queues a failed or recovery_required one again. A completed
// record is returned when its stored count and digest still match its verified evidence
// ("activity_evidence_conflict" otherwise).
std::expected<activity::ActivityRecord, NativeDataError> begin_chat_activity(
    const DataStore& store, std::string_view turn_id, std::string_view session_id);

// The only way into completed: verifies the persisted evidence first (its errors pass through),
// then moves a verifying record to completed with the verified count and digest. Idempotent on a
// completed record with the same evidence.
std::expected<activity::ActivityRecord, NativeDataError> complete_chat_activity_from_persisted_turn(
    const DataStore& store, std::string_view turn_id, std::string_view session_id);

// Marks every queued, routing, running or verifying record recovery_required; returns how many.
// Run once per start, after the store is opened. "data_store_busy" when the write lock is broken.
std::expected<std::uint64_t, NativeDataError> recover_activity_after_restart(
    const DataStore& store);

// The start-up recovery stage of turn activity: recover_activity_after_restart, then one
// "workflow.recovered" event (component "workflow.recovery", level info) whose field
// recoveryRequiredActivities is the count, followed by the members of `more_fields` (an object:
// what the stages before it recovered). Run once per process, after the store is opened.
std::expected<std::uint64_t, NativeDataError> run_activity_recovery_stage(
    const DataStore& store, const foundation::Json& more_fields = foundation::Json::object());

// The chat turns of the activity list, newest update first (ties by activity id), at most 200.
// Derived at read time: a turn whose result is committed shows as completed (at its commit time)
// whatever its record says, a routing turn whose routing was accepted as running; every completed
// entry has its evidence verified again and shows as recovery_required, without receipts or
// digest, when that fails or its digest differs. Evidence failures never fail the list; database
// failures do ("data_storage_failed"). Nothing is written.
std::expected<std::vector<activity::ActivityRecord>, NativeDataError> list_chat_activity_records(
    const DataStore& store);

}  // namespace vask::data::store
