#include "data/store/memory_store/memory_writes.hpp"

#include <cstdint>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/memory_store/memory_store.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/record_enum.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kInsert =
    "INSERT INTO internal_memory_records(record_id,scope,project_id,content,content_digest,"
    "source_session_id,source_turn_id,source_goal_id,created_at_ms) "
    "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)";

constexpr std::string_view kForget =
    "UPDATE internal_memory_records SET forgotten_at_ms=?2,forgotten_source_turn_id=?3,"
    "forgotten_source_goal_id=?4,forgotten_idempotency_key=?5,content='[erased]',"
    "content_digest=?6 WHERE record_id=?1 AND forgotten_at_ms IS NULL";

constexpr std::string_view kReErase =
    "UPDATE internal_memory_records SET content='[erased]',content_digest=?2 WHERE record_id=?1";

template <class T>
std::expected<T, NativeDataError> fail(std::string_view code, std::string_view diagnostic) {
  return std::unexpected(NativeDataError::make(code, diagnostic));
}

template <class T>
auto access_failure() {
  return [](const AccessFailure& failure) -> std::expected<T, NativeDataError> {
    return std::unexpected(failure.error);
  };
}

// The remember's fields in the order the executor checks them; the accepted texts replace them.
std::expected<MemoryRememberInput, NativeDataError> validated(MemoryRememberInput input) {
  using Result = std::expected<MemoryRememberInput, NativeDataError>;
  if (input.scope != MemoryScope::global && input.scope != MemoryScope::project) {
    return fail<MemoryRememberInput>("memory_invalid_scope",
                                     "remember requires a global or project scope");
  }
  if (input.project_id) {
    NormalizedText project =
        validate_entity_id(*input.project_id, "project_", kMemoryEntityKind, "projectId");
    if (!project) return std::unexpected(std::move(project.error()));
    input.project_id = std::move(*project);
  }
  if (input.scope == MemoryScope::project && !input.project_id) {
    return fail<MemoryRememberInput>("memory_scope_unavailable",
                                     "project memory requires the exact active project binding");
  }
  if (input.scope == MemoryScope::global && input.project_id) {
    return fail<MemoryRememberInput>("memory_scope_invalid",
                                     "this memory scope does not accept a project binding");
  }
  struct Check {
    std::string* field;
    MemoryText (*check)(std::string_view);
  };
  const auto session = [](std::string_view v) {
    return validate_memory_machine_value(v, kMemorySessionMaxBytes, "source session");
  };
  const auto goal = [](std::string_view v) {
    return validate_memory_machine_value(v, kMemoryGoalMaxBytes, "source goal");
  };
  const auto key = [](std::string_view v) {
    return validate_memory_machine_value(v, kMemoryIdempotencyKeyMaxBytes, "idempotency key");
  };
  for (const Check& check : {Check{&input.content, validate_memory_content},
                             Check{&input.source_session_id, +session},
                             Check{&input.source_turn_id, validate_memory_turn_id},
                             Check{&input.source_goal_id, +goal},
                             Check{&input.idempotency_key, +key}}) {
    MemoryText accepted = check.check(*check.field);
    if (!accepted) return std::unexpected(std::move(accepted.error()));
    *check.field = std::move(*accepted);
  }
  return Result(std::move(input));
}

std::expected<MemoryRememberResult, NativeDataError> remember_in_transaction(
    Connection& connection, const MemoryRememberInput& input, const std::string& digest) {
  using Result = std::expected<MemoryRememberResult, NativeDataError>;
  SqlResult<Transaction> transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  if (input.project_id) {
    auto exists = require_exists(connection, "projects", "project_id", *input.project_id, "project");
    if (!exists) return std::unexpected(std::move(exists.error()));
  }
  auto duplicate =
      select_active_memory_duplicate(connection, input.scope, input.project_id, digest);
  if (!duplicate) return std::unexpected(std::move(duplicate.error()));
  if (*duplicate) {
    if (SqlStatus committed = transaction->commit(); !committed) {
      return std::unexpected(committed.error().storage());
    }
    return Result(MemoryRememberResult{std::move(**duplicate), false});
  }
  const std::string record_id = remembered_memory_id(input.idempotency_key);
  SqlStatus inserted =
      execute_bound(connection, kInsert, record_id, foundation::enum_text(input.scope),
                    input.project_id, input.content, digest, input.source_session_id,
                    input.source_turn_id, input.source_goal_id, foundation::unix_time_ms_i64());
  if (!inserted) return std::unexpected(map_constraint(kMemoryEntityKind, inserted.error()));
  auto stored = select_internal_memory(connection, record_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored) return std::unexpected(NativeDataError::storage("remembered memory was not stored"));
  if (SqlStatus committed = transaction->commit(); !committed) {
    return std::unexpected(committed.error().storage());
  }
  return Result(MemoryRememberResult{std::move(**stored), true});
}

std::expected<MemoryForgetResult, NativeDataError> forget_in_transaction(
    Connection& connection, const MemoryForgetInput& input) {
  using Result = std::expected<MemoryForgetResult, NativeDataError>;
  SqlResult<Transaction> transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  auto state = select_memory_forget_state(connection, input.record_id);
  if (!state) return std::unexpected(std::move(state.error()));
  if (!*state) return fail<MemoryForgetResult>("memory_not_found", "memory record was not found");
  std::int64_t forgotten_at_ms = 0;
  if (!(*state)->forgotten_at_ms) {
    const bool bound = input.record_binding_digest == (*state)->content_digest ||
                       input.record_binding_digest == foundation::sha256_hex(input.record_id);
    if (!bound) {
      return fail<MemoryForgetResult>(
          "memory_binding_changed", "memory record content no longer matches the resolved effect");
    }
    forgotten_at_ms = foundation::unix_time_ms_i64();
    auto updated = update_one(connection, kForget, kMemoryEntityKind, input.record_id,
                              forgotten_at_ms, input.source_turn_id, input.source_goal_id,
                              input.idempotency_key, erased_memory_digest());
    if (!updated) return std::unexpected(std::move(updated.error()));
  } else {
    if ((*state)->forgotten_idempotency_key != input.idempotency_key) {
      return fail<MemoryForgetResult>(
          "memory_already_forgotten", "memory record was already forgotten by a different effect");
    }
    auto erased = execute_counted(connection, kReErase, input.record_id, erased_memory_digest());
    if (!erased) return std::unexpected(std::move(erased.error()));
    forgotten_at_ms = *(*state)->forgotten_at_ms;
  }
  if (SqlStatus committed = transaction->commit(); !committed) {
    return std::unexpected(committed.error().storage());
  }
  return Result(MemoryForgetResult{input.record_id, erased_memory_digest(), forgotten_at_ms});
}

}  // namespace

std::string remembered_memory_id(std::string_view idempotency_key) {
  std::string material("zelk2-internal-memory");
  material.push_back('\0');
  material.append(idempotency_key);
  return "memory_" + foundation::sha256_hex(material).substr(0, 32);
}

std::expected<MemoryRememberResult, NativeDataError> remember_internal_memory(
    const DataStore& store, const MemoryRememberInput& input) {
  auto accepted = validated(input);
  if (!accepted) return std::unexpected(std::move(accepted.error()));
  const std::string digest = foundation::sha256_hex(accepted->content);
  return with_write_locked_connection(
      store,
      [&](Connection& connection) { return remember_in_transaction(connection, *accepted, digest); },
      access_failure<MemoryRememberResult>());
}

std::expected<MemoryForgetResult, NativeDataError> forget_internal_memory(
    const DataStore& store, const MemoryForgetInput& input) {
  MemoryForgetInput accepted = input;
  MemoryText record_id = validate_memory_record_id(input.record_id);
  if (!record_id) return std::unexpected(std::move(record_id.error()));
  accepted.record_id = std::move(*record_id);
  if (!foundation::is_lower_hex_digest(input.record_binding_digest)) {
    return fail<MemoryForgetResult>("memory_digest_invalid", "memory content digest is invalid");
  }
  MemoryText turn = validate_memory_turn_id(input.source_turn_id);
  if (!turn) return std::unexpected(std::move(turn.error()));
  accepted.source_turn_id = std::move(*turn);
  MemoryText goal =
      validate_memory_machine_value(input.source_goal_id, kMemoryGoalMaxBytes, "source goal");
  if (!goal) return std::unexpected(std::move(goal.error()));
  accepted.source_goal_id = std::move(*goal);
  MemoryText key = validate_memory_machine_value(input.idempotency_key,
                                                 kMemoryIdempotencyKeyMaxBytes, "idempotency key");
  if (!key) return std::unexpected(std::move(key.error()));
  accepted.idempotency_key = std::move(*key);
  return with_write_locked_connection(
      store, [&](Connection& connection) { return forget_in_transaction(connection, accepted); },
      access_failure<MemoryForgetResult>());
}

}  // namespace vask::data::store
