#include "data/store/conversation/conversation_turns.hpp"

#include <limits>
#include <utility>

#include "data/decode_json.hpp"
#include "data/store/facts/trusted_fact_store.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "routing/facts/fact_set_summary.hpp"

namespace vask::data::store {

namespace {

using routing::facts::TrustedFactSet;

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
  return read_record<RawTurnRow>(row, &RawTurnRow::turn_id, &RawTurnRow::session_id,
                                 &RawTurnRow::request_digest, &RawTurnRow::json,
                                 &RawTurnRow::digest, &RawTurnRow::committed_at_ms);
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

// A fact set ready to be stored with its completed turn.
struct FactSetRow {
  const TrustedFactSet& set;
  std::string json;    // canonical text of the set
  std::string digest;  // the set's own digest
};

std::unexpected<NativeDataError> invalid_facts(std::string_view diagnostic) {
  return std::unexpected(
      NativeDataError::make(routing::facts::kDataInvalidTrustedFacts, diagnostic));
}

// Checks `set` against the turn and prepares its row; nothing is stored yet.
std::expected<FactSetRow, NativeDataError> prepare_fact_set(const TrustedFactSet& set,
                                                            std::string_view turn_id,
                                                            std::string_view session_id) {
  if (auto valid = set.validate(); !valid) return invalid_facts(valid.error().message());
  if (set.session_id != session_id || set.origin_turn_id != turn_id) {
    return invalid_facts("trusted fact set identity does not match the completed turn");
  }
  auto digest = set.digest();
  if (!digest) return invalid_facts(digest.error().message());
  return FactSetRow{set, foundation::canonical_json_string(foundation::write_json_value(set)),
                    std::move(*digest)};
}

// Inserts the fact set row of `turn_id` inside the caller's transaction, or accepts the same set
// already stored for it.
std::expected<void, NativeDataError> write_fact_set(Connection& connection,
                                                    std::string_view turn_id,
                                                    std::string_view session_id,
                                                    const FactSetRow& row) {
  struct Stored {
    std::string fact_set_id;
    std::string session_id;
    std::string digest;
  };
  auto stored = query_single_row(
      connection,
      "SELECT fact_set_id,session_id,fact_set_digest FROM trusted_fact_sets "
      "WHERE origin_turn_id=?1",
      [](const Statement& r) {
        return read_record<Stored>(r, &Stored::fact_set_id, &Stored::session_id, &Stored::digest);
      },
      turn_id);
  if (stored) {
    if (stored->fact_set_id == row.set.fact_set_id && stored->session_id == session_id &&
        stored->digest == row.digest) {
      return {};
    }
    return std::unexpected(NativeDataError::make(
        kDataOperationConflict, "completed turn is already bound to a different trusted fact set"));
  }
  if (stored.error().kind != SqlErrorKind::no_row) {
    return std::unexpected(stored.error().storage());
  }
  if (row.set.created_at_ms >
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return invalid_facts("trusted fact timestamp exceeds storage bounds");
  }
  SqlResult<Statement> insert = connection.prepare(
      "INSERT INTO trusted_fact_sets(fact_set_id,session_id,origin_turn_id,fact_set_json,"
      "fact_set_digest,created_at_ms) VALUES(?1,?2,?3,?4,?5,?6)");
  if (!insert) return std::unexpected(insert.error().storage());
  SqlStatus ran = insert->bind_all(row.set.fact_set_id, session_id, turn_id, row.json, row.digest,
                                   static_cast<std::int64_t>(row.set.created_at_ms));
  if (ran) ran = insert->execute();
  if (!ran) return std::unexpected(ran.error().storage());
  return {};
}

// Reads the fact set of `turn_id` back and compares it with the one just committed.
std::expected<void, NativeDataError> verify_fact_set_after_commit(const DataStore& store,
                                                                  std::string_view turn_id,
                                                                  const FactSetRow& row) {
  auto loaded = load_trusted_fact_set_for_turn(store, turn_id);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  if (!*loaded) {
    return std::unexpected(NativeDataError::make(kDataPostconditionFailed,
                                                 "trusted fact set was not readable after commit"));
  }
  auto digest = (*loaded)->digest();
  if (!digest) {
    return std::unexpected(
        NativeDataError::make(kDataPostconditionFailed, digest.error().message()));
  }
  if (**loaded != row.set || *digest != row.digest) {
    return std::unexpected(NativeDataError::make(
        kDataPostconditionFailed, "trusted fact set digest did not verify after reopen"));
  }
  return {};
}

// Stores `value` under `turn_id` in `table`, and `fact_set` (completed turns only) in the same
// transaction, then reads both back.
std::expected<CompletedTurnRecord, NativeDataError> commit(
    const DataStore& store, const TurnTable& table, std::string_view turn_id,
    std::string_view session_id, std::string_view request_digest, const foundation::Json& value,
    const FactSetRow* fact_set) {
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
          if (fact_set != nullptr) {
            if (auto written = write_fact_set(connection, turn_id, session_id, *fact_set);
                !written) {
              return std::unexpected(std::move(written.error()));
            }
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
        if (fact_set != nullptr) {
          if (auto verified = verify_fact_set_after_commit(store, turn_id, *fact_set); !verified) {
            return std::unexpected(std::move(verified.error()));
          }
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

std::expected<CompletedTurnRecord, NativeDataError> commit_completed_turn_with_fact_set(
    const DataStore& store, std::string_view turn_id, std::string_view session_id,
    std::string_view request_digest, const foundation::Json& result,
    const std::optional<TrustedFactSet>& fact_set) {
  if (!valid_turn_id(turn_id) || request_digest.size() != 64 || session_id.size() > 160) {
    return std::unexpected(invalid_identity(kCompletedTurns));
  }
  if (!fact_set) {
    return commit(store, kCompletedTurns, turn_id, session_id, request_digest, result, nullptr);
  }
  auto row = prepare_fact_set(*fact_set, turn_id, session_id);
  if (!row) return std::unexpected(std::move(row.error()));
  return commit(store, kCompletedTurns, turn_id, session_id, request_digest, result, &*row);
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
  return commit(store, kAcceptedRouting, turn_id, session_id, request_digest, routed, nullptr);
}

std::expected<std::optional<CompletedTurnRecord>, NativeDataError> load_accepted_turn_routing(
    const DataStore& store, std::string_view turn_id) {
  return with_connection(
      store, [&](Connection& connection) { return load(connection, kAcceptedRouting, turn_id); });
}

}  // namespace vask::data::store
