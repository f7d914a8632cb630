// The two durable records a chat turn leaves besides its messages, both keyed by the turn id and
// written at most once: the accepted routing (stored when the runtime accepts it, so a repeated
// turn replays it) and the completed turn's result. An identical second write replays; any other
// second write is refused. Stored JSON is canonical text and its digest is the SHA-256 of it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "foundation/json.hpp"
#include "routing/facts/trusted_fact_set.hpp"

namespace vask::data::store {

// A stored turn result (or routing): `result` is the parsed value, `result_digest` the SHA-256 of
// its stored canonical text, `committed_at_ms` the time of the first commit.
struct CompletedTurnRecord {
  std::string turn_id;
  std::string session_id;
  std::string request_digest;
  foundation::Json result;
  std::string result_digest;
  std::int64_t committed_at_ms = 0;
};

// Stores the result of `turn_id` and, when given, the trusted fact set it established, in one
// transaction under the write lock. Requires turn ids "turn_…" of 5 to 160 bytes, a 64-byte
// request digest and a session id of at most 160 bytes ("data_invalid_field", "completed_turn",
// "identity"); a set that does not validate or digest, belongs to another session or turn, or
// whose time exceeds a signed 64-bit value is "data_invalid_trusted_facts", before anything is
// written. Same session, request digest and canonical result as stored: replayed, nothing
// written for the turn; a set is then stored if the turn has none yet, and the same set is
// accepted again. Otherwise stored before: "data_operation_conflict". An unknown session is
// "data_storage_failed". Returns the row as read back and verified; the set is read back and
// compared too ("data_postcondition_failed" when either differs, the commit standing).
std::expected<CompletedTurnRecord, NativeDataError> commit_completed_turn_with_fact_set(
    const DataStore& store, std::string_view turn_id, std::string_view session_id,
    std::string_view request_digest, const foundation::Json& result,
    const std::optional<routing::facts::TrustedFactSet>& fact_set);

// The completed turn of `turn_id`, or none. Its digest is not checked here.
std::expected<std::optional<CompletedTurnRecord>, NativeDataError> load_completed_turn(
    const DataStore& store, std::string_view turn_id);

// As commit_completed_turn_with_fact_set, without a fact set, for the accepted routing (session ids
// must also be "chat_…" of 5 to 160 bytes; entity "accepted_turn_routing").
std::expected<CompletedTurnRecord, NativeDataError> commit_accepted_turn_routing(
    const DataStore& store, std::string_view turn_id, std::string_view session_id,
    std::string_view request_digest, const foundation::Json& routed);

// The accepted routing of `turn_id`, or none.
std::expected<std::optional<CompletedTurnRecord>, NativeDataError> load_accepted_turn_routing(
    const DataStore& store, std::string_view turn_id);

}  // namespace vask::data::store
