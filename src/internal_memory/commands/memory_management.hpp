// The user's view of the saved memory: listing every active memory and deleting one, each run as
// the memory capability of a chat turn (read, forget) through the exactly-once execution path,
// under a trusted management binding that stands in for a turn's routing. A repeated operation id
// is the same effect to the execution framework.
#pragma once

#include <expected>
#include <string_view>

#include "data/memory_records.hpp"
#include "data/store/data_store.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/record.hpp"
#include "routing/contracts.hpp"
#include "routing/execution_context.hpp"

namespace vask::internal_memory::commands {

using data::InternalMemoryError;

struct MemoryManagementResult {
  std::vector<data::InternalMemoryRecord> records;  // newest first
  execution::receipts::NativeReceipt receipt;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = MemoryManagementResult;
    return closed_record("MemoryManagementResult", required(&T::records, "records"),
                         required(&T::receipt, "receipt"));
  }
};

struct MemoryDeletionManagementResult {
  std::string record_id;
  execution::receipts::NativeReceipt receipt;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = MemoryDeletionManagementResult;
    return closed_record("MemoryDeletionManagementResult", required(&T::record_id, "recordId"),
                         required(&T::receipt, "receipt"));
  }
};

// The trusted binding of one management command; lives for that command only.
struct ManagementBinding {
  routing::TurnSnapshot snapshot;
  routing::TurnExecutionContext context;
};

// The snapshot and execution context of the management turn "turn_profile_memory_" + the first 24
// hex digits of SHA-256(operation id). Errors: "memory_management_operation_invalid" unless the
// operation id is 1 to 160 bytes of ASCII letters, digits and "-./:_".
std::expected<ManagementBinding, InternalMemoryError> management_binding(
    const execution::direct::DirectExecution& tools, std::string_view operation_id,
    std::string_view capability_id, std::string_view user_prompt);

// Every active memory (scope all, at most 100, newest first) from a verified read. Errors: the
// binding's, the resolver's, "memory_management_tools_failed", the receipt's failure code (else
// "memory_management_failed"), "memory_management_result_missing",
// "memory_management_result_invalid".
std::expected<MemoryManagementResult, InternalMemoryError> list_internal_memories(
    const execution::direct::DirectExecution& tools, std::string_view operation_id);

// Forgets one memory of any scope through a verified forget. Errors: as the list, with the forget
// resolution's ("memory_record_id_invalid", "memory_not_found", "memory_already_forgotten", ...).
std::expected<MemoryDeletionManagementResult, InternalMemoryError> delete_internal_memory(
    const execution::direct::DirectExecution& tools, const data::store::DataStore& store,
    std::string_view operation_id, std::string_view record_id);

}  // namespace vask::internal_memory::commands
