#include "data/store/journal/mutation_replay.hpp"

#include <string>
#include <utility>

#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store {

namespace {

constexpr const char* kSelectCommitted =
    "SELECT operation,entity_kind,entity_id,result_json,result_digest,committed_at_ms "
    "FROM data_mutations WHERE operation_id=?1";

SqlResult<CommittedMutation> read_committed_row(const Statement& statement) {
  return read_record<CommittedMutation>(
      statement, &CommittedMutation::operation, &CommittedMutation::entity_kind,
      &CommittedMutation::entity_id, &CommittedMutation::result_json,
      &CommittedMutation::result_digest, &CommittedMutation::committed_at_ms);
}

}  // namespace

std::expected<std::optional<CommittedMutation>, NativeDataError> read_committed_mutation(
    Connection& connection, std::string_view operation_id) {
  SqlResult<CommittedMutation> row =
      query_single_row(connection, kSelectCommitted, read_committed_row, operation_id);
  if (!row) {
    if (row.error().kind == SqlErrorKind::no_row) return std::optional<CommittedMutation>();
    return std::unexpected(row.error().storage());
  }
  // The digest covers the stored bytes, not their meaning: no parsing before this check.
  if (foundation::sha256_hex(row->result_json) != row->result_digest) {
    return std::unexpected(
        NativeDataError::make(kDataReceiptCorrupt, kStoredDigestMismatchDiagnostic));
  }
  return std::optional<CommittedMutation>(std::move(*row));
}

MutationReceipt committed_receipt(const CommittedMutation& row, std::string_view operation_id) {
  return MutationReceipt{.receipt_id = mutation_receipt_id(operation_id),
                         .operation_id = std::string(operation_id),
                         .operation = row.operation,
                         .entity_kind = row.entity_kind,
                         .entity_id = row.entity_id,
                         .result_digest = row.result_digest,
                         .committed_at_ms = row.committed_at_ms,
                         .replayed = false};
}

std::string recovery_commit_operation_id(std::string_view entity_kind, std::string_view entity_id,
                                         std::string_view staged_operation_id) {
  std::string joined;
  joined.reserve(entity_kind.size() + entity_id.size() + staged_operation_id.size() + 2);
  joined.append(entity_kind).push_back('\0');
  joined.append(entity_id).push_back('\0');
  joined.append(staged_operation_id);
  return "recoverable-delete-commit-" + foundation::sha256_hex(joined).substr(0, 40);
}

}  // namespace vask::data::store
