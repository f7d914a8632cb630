#include "data/store/conversation_turns.hpp"

#include <utility>

#include "data/decode_json.hpp"
#include "data/store/accessors.hpp"
#include "data/store/normalization.hpp"
#include "data/store/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::data::store {

namespace {

// The names that differ between the two tables.
struct TurnTable {
  std::string_view entity;
  std::string_view select;  // turn_id, session_id, request_digest, json, digest, committed_at_ms
  std::string_view insert;
  std::string_view json_field;
  std::string_view identity_diagnostic;
  std::string_view conflict_diagnostic;
  std::string_view unreadable_diagnostic;
  std::string_view unverified_diagnostic;
};

constexpr TurnTable kCompletedTurns{
    "completed_turn",
    "SELECT turn_id,session_id,request_digest,result_json,result_digest,committed_at_ms "
    "FROM completed_turns WHERE turn_id=?1",
    "INSERT INTO completed_turns(turn_id,session_id,request_digest,result_json,result_digest,"
    "committed_at_ms) VALUES(?1,?2,?3,?4,?5,?6)",
    "result",
    "completed turn identity is invalid",
    "turn identifier is already bound to a different completed result",
    "completed turn was not readable after commit",
    "completed turn result digest did not verify"};

constexpr TurnTable kAcceptedRouting{
    "accepted_turn_routing",
    "SELECT turn_id,session_id,request_digest,routed_json,routed_digest,committed_at_ms "
    "FROM accepted_turn_routing WHERE turn_id=?1",
    "INSERT INTO accepted_turn_routing(turn_id,session_id,request_digest,routed_json,"
    "routed_digest,committed_at_ms) VALUES(?1,?2,?3,?4,?5,?6)",
    "routed",
    "accepted turn routing identity is invalid",
    "turn identifier is already bound to different accepted routing",
    "accepted turn routing was not readable after commit",
    "accepted turn routing digest did not verify"};

// A row before its JSON is parsed.
struct RawTurnRow {
  std::string turn_id;
  std::string session_id;
  std::string request_digest;
  std::string json;
  std::string digest;
  std::int64_t committed_at_ms = 0;
};

SqlResult<RawTurnRow> raw_turn_row(const Statement& row) {
  RawTurnRow raw;
  auto turn = row.column_text(0);
  auto session = row.column_text(1);
  auto request = row.column_text(2);
  auto json = row.column_text(3);
  auto digest = row.column_text(4);
  auto committed = row.column_i64(5);
  for (const SqlError* failure :
       {turn ? nullptr : &turn.error(), session ? nullptr : &session.error(),
        request ? nullptr : &request.error(), json ? nullptr : &json.error(),
        digest ? nullptr : &digest.error(), committed ? nullptr : &committed.error()}) {
    if (failure != nullptr) return std::unexpected(*failure);
  }
  return RawTurnRow{std::move(*turn), std::move(*session), std::move(*request),
                    std::move(*json), std::move(*digest),  *committed};
}

std::expected<std::optional<RawTurnRow>, NativeDataError> read_raw(Connection& connection,
                                                                   const TurnTable& table,
                                                                   std::string_view turn_id) {
  auto row = query_single_row(connection, table.select, raw_turn_row, turn_id);
  if (row) return std::optional<RawTurnRow>(std::move(*row));
  if (row.error().kind == SqlErrorKind::no_row) return std::optional<RawTurnRow>();
  return std::unexpected(row.error().storage());
}

std::expected<std::optional<CompletedTurnRecord>, NativeDataError> load(Connection& connection,
                                                                        const TurnTable& table,
                                                                        std::string_view turn_id) {
  auto raw = read_raw(connection, table, turn_id);
  if (!raw) return std::unexpected(std::move(raw.error()));
  if (!*raw) return std::optional<CompletedTurnRecord>();
  auto value = decode_json<foundation::Json>((*raw)->json, table.entity, table.json_field);
  if (!value) return std::unexpected(NativeDataError::storage(value.error().diagnostic));
  RawTurnRow& row = **raw;
  return std::optional<CompletedTurnRecord>(CompletedTurnRecord{
      std::move(row.turn_id), std::move(row.session_id), std::move(row.request_digest),
      std::move(*value), std::move(row.digest), row.committed_at_ms});
}

std::expected<CompletedTurnRecord, NativeDataError> commit(
    const DataStore& store, const TurnTable& table, std::string_view turn_id,
    std::string_view session_id, std::string_view request_digest, const foundation::Json& value) {
  const std::string json = foundation::canonical_json_string(value);
  const std::string digest = foundation::sha256_hex(json);
  using Outcome = std::expected<CompletedTurnRecord, NativeDataError>;
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Outcome {
        {
          SqlResult<Transaction> transaction = Transaction::begin(connection);
          if (!transaction) return std::unexpected(transaction.error().storage());
          auto existing = read_raw(connection, table, turn_id);
          if (!existing) return std::unexpected(std::move(existing.error()));
          if (!*existing) {
            SqlResult<Statement> insert = connection.prepare(table.insert);
            if (!insert) return std::unexpected(insert.error().storage());
            SqlStatus ran = insert->bind_all(turn_id, session_id, request_digest, json, digest,
                                             foundation::unix_time_ms_i64());
            if (ran) ran = insert->execute();
            if (!ran) return std::unexpected(ran.error().storage());
          } else if ((*existing)->session_id != session_id ||
                     (*existing)->request_digest != request_digest ||
                     (*existing)->digest != digest) {
            return std::unexpected(
                NativeDataError::make(kDataOperationConflict, table.conflict_diagnostic));
          }
          if (SqlStatus committed = transaction->commit(); !committed) {
            return std::unexpected(committed.error().storage());
          }
        }
        auto stored = load(connection, table, turn_id);
        if (!stored) return std::unexpected(std::move(stored.error()));
        if (!*stored) {
          return std::unexpected(
              NativeDataError::make(kDataPostconditionFailed, table.unreadable_diagnostic));
        }
        const CompletedTurnRecord& record = **stored;
        if (record.session_id != session_id || record.request_digest != request_digest ||
            record.result_digest != digest || foundation::digest_json(record.result) != digest) {
          return std::unexpected(
              NativeDataError::make(kDataPostconditionFailed, table.unverified_diagnostic));
        }
        return std::move(**stored);
      },
      [](const AccessFailure& failure) -> Outcome {
        if (failure.reason == AccessFailureReason::write_lock_broken) {
          return std::unexpected(
              NativeDataError::make(kDataStoreBusy, kWriteLockUnavailableDiagnostic));
        }
        return std::unexpected(failure.error);
      });
}

bool valid_turn_id(std::string_view turn_id) {
  return turn_id.size() >= 5 && turn_id.size() <= 160 && turn_id.starts_with("turn_");
}

NativeDataError invalid_identity(const TurnTable& table) {
  return NativeDataError::field(kDataInvalidField, table.entity, "identity",
                                table.identity_diagnostic);
}

}  // namespace

std::expected<CompletedTurnRecord, NativeDataError> commit_completed_turn(
    const DataStore& store, std::string_view turn_id, std::string_view session_id,
    std::string_view request_digest, const foundation::Json& result) {
  if (!valid_turn_id(turn_id) || request_digest.size() != 64 || session_id.size() > 160) {
    return std::unexpected(invalid_identity(kCompletedTurns));
  }
  return commit(store, kCompletedTurns, turn_id, session_id, request_digest, result);
}

std::expected<std::optional<CompletedTurnRecord>, NativeDataError> load_completed_turn(
    const DataStore& store, std::string_view turn_id) {
  return with_connection(
      store, [&](Connection& connection) { return load(connection, kCompletedTurns, turn_id); });
}

std::expected<CompletedTurnRecord, NativeDataError> commit_accepted_turn_routing(
    const DataStore& store, std::string_view turn_id, std::string_view session_id,
    std::string_view request_digest, const foundation::Json& routed) {
  const bool valid_session =
      session_id.size() >= 5 && session_id.size() <= 160 && session_id.starts_with("chat_");
  if (!valid_turn_id(turn_id) || !valid_session || request_digest.size() != 64) {
    return std::unexpected(invalid_identity(kAcceptedRouting));
  }
  return commit(store, kAcceptedRouting, turn_id, session_id, request_digest, routed);
}

std::expected<std::optional<CompletedTurnRecord>, NativeDataError> load_accepted_turn_routing(
    const DataStore& store, std::string_view turn_id) {
  return with_connection(
      store, [&](Connection& connection) { return load(connection, kAcceptedRouting, turn_id); });
}

}  // namespace vask::data::store
