// The errors and answers of the per-session turn queue. Each error travels as its code, which is
// also its message; the receipts go to the interface as JSON objects (schema version 1).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::turns {

enum class TurnQueueError {
  session_invalid,           // the session id is blank or has surrounding white space
  turn_invalid,              // a submitted turn id is not "turn_…" of 5 to 160 bytes
  steer_invalid,             // a steering text is blank, too long or holds a NUL
  state_unavailable,         // a lock of the queue is broken
  worker_unavailable,        // the session's worker can no longer be woken
  session_unavailable,       // no queue exists for the session
  not_active,                // the session has no running turn
  already_active,            // a turn of the session runs or waits
  active_identity_mismatch,  // the running turn has another turn id
};

constexpr auto enum_texts(TurnQueueError) {
  using enum TurnQueueError;
  return std::to_array<foundation::EnumText<TurnQueueError>>({
      {session_invalid, "turn_queue_session_invalid"},
      {turn_invalid, "turn_queue_turn_invalid"},
      {steer_invalid, "turn_steer_invalid"},
      {state_unavailable, "turn_queue_state_unavailable"},
      {worker_unavailable, "turn_queue_worker_unavailable"},
      {session_unavailable, "turn_queue_session_unavailable"},
      {not_active, "turn_not_active"},
      {already_active, "turn_already_active"},
      {active_identity_mismatch, "turn_active_identity_mismatch"},
  });
}

template <class T>
using QueueResult = std::expected<T, TurnQueueError>;

struct QueueTurnReceipt {
  std::uint16_t schema_version = 1;
  std::string session_id;
  std::string turn_id;
  std::uint64_t position = 0;  // 1-based, counting a running turn of the session

  friend bool operator==(const QueueTurnReceipt&, const QueueTurnReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = QueueTurnReceipt;
    return open_record("QueueTurnReceipt", required(&T::schema_version, "schemaVersion"),
                       required(&T::session_id, "sessionId"), required(&T::turn_id, "turnId"),
                       required(&T::position, "position"));
  }
};

struct CancelActiveTurnReceipt {
  std::uint16_t schema_version = 1;
  std::string session_id;
  std::string turn_id;
  bool cancelled = true;

  friend bool operator==(const CancelActiveTurnReceipt&,
                         const CancelActiveTurnReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CancelActiveTurnReceipt;
    return open_record("CancelActiveTurnReceipt", required(&T::schema_version, "schemaVersion"),
                       required(&T::session_id, "sessionId"), required(&T::turn_id, "turnId"),
                       required(&T::cancelled, "cancelled"));
  }
};

struct ClearQueueReceipt {
  std::uint16_t schema_version = 1;
  std::string session_id;
  std::uint64_t cleared = 0;  // waiting turns discarded

  friend bool operator==(const ClearQueueReceipt&, const ClearQueueReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ClearQueueReceipt;
    return open_record("ClearQueueReceipt", required(&T::schema_version, "schemaVersion"),
                       required(&T::session_id, "sessionId"), required(&T::cleared, "cleared"));
  }
};

struct SteerActiveTurnReceipt {
  std::uint16_t schema_version = 1;
  std::string session_id;
  std::string turn_id;
  bool accepted = true;

  friend bool operator==(const SteerActiveTurnReceipt&, const SteerActiveTurnReceipt&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SteerActiveTurnReceipt;
    return open_record("SteerActiveTurnReceipt", required(&T::schema_version, "schemaVersion"),
                       required(&T::session_id, "sessionId"), required(&T::turn_id, "turnId"),
                       required(&T::accepted, "accepted"));
  }
};

}  // namespace vask::turns
