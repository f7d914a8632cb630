// Files enter the artifact index from the receipts of capability executions: only a successful
// receipt of an artifact-producing capability whose postcondition observed the very file the
// executor reports (canonical path, size, SHA-256). The entry's id derives from the receipt, so
// projecting again adds nothing; a further chat is linked to an existing entry.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/project_records.hpp"
#include "data/store/data_store.hpp"
#include "foundation/json.hpp"

namespace vask::data::store::artifact_store {

// What the projection reads of a native receipt; the caller copies it from the receipt.
struct ArtifactReceipt {
  std::string capability_id;
  std::string receipt_id;
  bool succeeded = false;  // the receipt's status is success
  std::optional<foundation::Json> native_result;
  std::optional<foundation::Json> postcondition_evidence;
  std::uint64_t finished_at_unix_ms = 0;
};

// The result's string at `key`, non-empty; else "artifact_receipt_invalid",
// "artifact result field is missing".
std::expected<std::string, NativeDataError> required_string(const foundation::Json& result,
                                                            std::string_view key);

// required_string, then 64 hexadecimal digits in either case ("artifact result digest is
// invalid"); kept in the case the executor wrote.
std::expected<std::string, NativeDataError> required_digest(const foundation::Json& result,
                                                            std::string_view key);

// The entry of the receipt's file, bound to the chat (and the chat's project) or to an explicit
// project, or to neither; nullopt for a capability that produces no artifact. Errors:
// "artifact_receipt_unverified", "artifact_receipt_invalid" (nothing read from the database);
// the id checks; "data_not_found" for "chat_session" or "project"; "artifact_projection_conflict"
// when the id is bound to other evidence or another project; "data_lock_failed";
// "data_storage_failed". A failure leaves nothing written.
std::expected<std::optional<ArtifactRecord>, NativeDataError> project_verified_artifact_bound(
    const DataStore& store, const ArtifactReceipt& receipt,
    const std::optional<std::string>& session_id, const std::optional<std::string>& project_id);

}  // namespace vask::data::store::artifact_store
