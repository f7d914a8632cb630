#include "data/store/conversation/conversation_usage_ledger.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kEntity = "model_usage";

using OptionalCount = std::optional<std::int64_t>;

// The seven stored values of a row, as bound and as read back.
struct LedgerRow {
  std::string session_id;
  std::string execution_kind;
  std::optional<std::string> provider_id;
  std::string model_id;
  OptionalCount input_tokens;
  OptionalCount output_tokens;
  std::int64_t completed_at_ms = 0;

  friend bool operator==(const LedgerRow&, const LedgerRow&) = default;
};

NativeDataError invalid(std::string_view diagnostic) {
  return NativeDataError::make(kDataInvalidField, diagnostic);
}

std::expected<OptionalCount, NativeDataError> signed_count(std::optional<std::uint64_t> count,
                                                           std::string_view diagnostic) {
  if (!count) return OptionalCount();
  if (*count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::unexpected(invalid(diagnostic));
  }
  return OptionalCount(static_cast<std::int64_t>(*count));
}

SqlResult<LedgerRow> ledger_row(const Statement& row) {
  return read_record<LedgerRow>(row, &LedgerRow::session_id, &LedgerRow::execution_kind,
                                &LedgerRow::provider_id, &LedgerRow::model_id,
                                &LedgerRow::input_tokens, &LedgerRow::output_tokens,
                                &LedgerRow::completed_at_ms);
}

}  // namespace

std::expected<void, NativeDataError> record_model_usage(const DataStore& store,
                                                        RecordModelUsage usage) {
  auto turn_id = validate_entity_id(usage.turn_id, "turn_", kEntity, "turnId");
  if (!turn_id) return std::unexpected(std::move(turn_id.error()));
  auto session_id = validate_entity_id(usage.session_id, "chat_", kEntity, "sessionId");
  if (!session_id) return std::unexpected(std::move(session_id.error()));
  std::optional<std::string> provider_id;
  if (usage.provider_id) {
    auto provider = normalize_identifier(*usage.provider_id, 120, kEntity, "providerId");
    if (!provider) return std::unexpected(std::move(provider.error()));
    provider_id = std::move(*provider);
  }
  auto model_id = normalize_required(usage.model_id, 240, kEntity, "modelId");
  if (!model_id) return std::unexpected(std::move(model_id.error()));
  if (usage.completed_at_ms < 0 ||
      usage.input_tokens.has_value() != usage.output_tokens.has_value()) {
    return std::unexpected(invalid("model usage token evidence is incomplete"));
  }
  auto input = signed_count(usage.input_tokens, "model usage input token count is too large");
  if (!input) return std::unexpected(std::move(input.error()));
  auto output = signed_count(usage.output_tokens, "model usage output token count is too large");
  if (!output) return std::unexpected(std::move(output.error()));

  const LedgerRow wanted{*session_id,
                         std::string(foundation::enum_text(usage.execution_kind)),
                         provider_id,
                         *model_id,
                         *input,
                         *output,
                         usage.completed_at_ms};
  using Recorded = std::expected<void, NativeDataError>;
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Recorded {
        if (auto found = require_exists(connection, "chat_sessions", "session_id", *session_id,
                                        "chat_session");
            !found) {
          return found;
        }
        SqlResult<Statement> insert = connection.prepare(
            "INSERT INTO model_usage_ledger(turn_id,session_id,execution_kind,provider_id,"
            "model_id,input_tokens,output_tokens,completed_at_ms) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8) ON CONFLICT(turn_id) DO NOTHING");
        if (!insert) return std::unexpected(insert.error().storage());
        SqlStatus ran =
            insert->bind_all(*turn_id, wanted.session_id, std::string_view(wanted.execution_kind),
                             wanted.provider_id, wanted.model_id, wanted.input_tokens,
                             wanted.output_tokens, wanted.completed_at_ms);
        if (ran) ran = insert->execute();
        if (!ran) return std::unexpected(map_constraint(kEntity, ran.error()));
        auto stored = query_single_row(
            connection,
            "SELECT session_id,execution_kind,provider_id,model_id,input_tokens,output_tokens,"
            "completed_at_ms FROM model_usage_ledger WHERE turn_id=?1",
            ledger_row, *turn_id);
        if (!stored) return std::unexpected(stored.error().storage());
        if (*stored != wanted) {
          return std::unexpected(NativeDataError::make(
              kDataOperationConflict, "the turn already has different model usage evidence"));
        }
        return {};
      },
      [](const AccessFailure& failure) -> Recorded {
        if (failure.reason == AccessFailureReason::write_lock_broken) {
          return std::unexpected(
              NativeDataError::make(kDataLockFailed, "model usage ledger lock unavailable"));
        }
        return std::unexpected(failure.error);
      });
}

std::expected<ModelUsageLedgerStats, NativeDataError> model_usage_ledger_stats(
    const DataStore& store, std::optional<std::int64_t> since_ms) {
  if (since_ms && *since_ms < 0) {
    return std::unexpected(invalid("ledger start time is invalid"));
  }
  using Stats = std::expected<ModelUsageLedgerStats, NativeDataError>;
  return with_connection(store, [&](Connection& connection) -> Stats {
    auto sums = query_single_row(
        connection,
        "SELECT "
        "COALESCE(SUM(CASE WHEN execution_kind='local' THEN 1 ELSE 0 END),0),"
        "COALESCE(SUM(CASE WHEN execution_kind='cloud' THEN 1 ELSE 0 END),0),"
        "COALESCE(SUM(CASE WHEN execution_kind='local' THEN COALESCE(input_tokens,0) ELSE 0 "
        "END),0),"
        "COALESCE(SUM(CASE WHEN execution_kind='local' THEN COALESCE(output_tokens,0) ELSE 0 "
        "END),0),"
        "COALESCE(SUM(CASE WHEN execution_kind='cloud' THEN COALESCE(input_tokens,0) ELSE 0 "
        "END),0),"
        "COALESCE(SUM(CASE WHEN execution_kind='cloud' THEN COALESCE(output_tokens,0) ELSE 0 "
        "END),0),"
        "COALESCE(SUM(CASE WHEN execution_kind='cloud' AND input_tokens IS NOT NULL THEN 1 ELSE 0 "
        "END),0),"
        "COALESCE(SUM(CASE WHEN execution_kind='cloud' AND input_tokens IS NULL THEN 1 ELSE 0 "
        "END),0) "
        "FROM model_usage_ledger WHERE completed_at_ms>=?1",
        [](const Statement& row) -> SqlResult<std::array<std::uint64_t, 8>> {
          std::array<std::uint64_t, 8> totals{};
          for (int column = 0; column < 8; ++column) {
            auto value = row.column_i64(column);
            if (!value) return std::unexpected(std::move(value.error()));
            totals[static_cast<std::size_t>(column)] =
                static_cast<std::uint64_t>(std::max<std::int64_t>(*value, 0));
          }
          return totals;
        },
        since_ms.value_or(0));
    if (!sums) return std::unexpected(sums.error().storage());
    const auto& t = *sums;
    return ModelUsageLedgerStats{since_ms, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
  });
}

}  // namespace vask::data::store
