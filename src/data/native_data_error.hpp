// The one error value of the store and of the data commands: a stable code, the stored entity and
// field concerned when known, and a diagnostic sentence. Its JSON form leaves out an absent entity
// kind or field instead of writing null; its text form is "code: diagnostic".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/record.hpp"

namespace vask::data {

// Codes that the store's shared machinery raises.
inline constexpr std::string_view kDataStorageFailed = "data_storage_failed";
inline constexpr std::string_view kDataCorrupt = "data_corrupt";
inline constexpr std::string_view kDataNotFound = "data_not_found";
inline constexpr std::string_view kDataConflict = "data_conflict";
inline constexpr std::string_view kDataInvalidField = "data_invalid_field";
inline constexpr std::string_view kDataLockFailed = "data_lock_failed";
inline constexpr std::string_view kDataStoreBusy = "data_store_busy";
inline constexpr std::string_view kDataOperationConflict = "data_operation_conflict";
inline constexpr std::string_view kDataPostconditionFailed = "data_postcondition_failed";
inline constexpr std::string_view kDataReceiptCorrupt = "data_receipt_corrupt";
inline constexpr std::string_view kDataWorkerFailed = "data_worker_failed";

// Diagnostics that go with them. A conflict's diagnostic is the entity kind followed by the suffix.
inline constexpr std::string_view kConflictDiagnosticSuffix =
    " violates a unique or reference constraint";
inline constexpr std::string_view kWriteLockPoisonedDiagnostic =
    "data-store write lock was poisoned";
inline constexpr std::string_view kWriteLockUnavailableDiagnostic =
    "data store write lock is unavailable";
inline constexpr std::string_view kInitializationLockUnavailableDiagnostic =
    "encrypted data-store initialization lock is unavailable";
inline constexpr std::string_view kOperationConflictDiagnostic =
    "operation id was already committed with different input";
inline constexpr std::string_view kReceiptUnreadableDiagnostic =
    "committed mutation receipt was not readable after commit";
inline constexpr std::string_view kResultDigestUnverifiedDiagnostic =
    "committed mutation result digest did not verify";
inline constexpr std::string_view kMoreThanOneRowDiagnostic = "mutation changed more than one row";
inline constexpr std::string_view kStoredDigestMismatchDiagnostic =
    "stored mutation result digest does not match";

struct NativeDataError {
  std::string code;
  std::optional<std::string> entity_kind;
  // The offending field or column. Named `field_name` because `field` is a constructor below.
  std::optional<std::string> field_name;
  std::string diagnostic;

  // Code and diagnostic only.
  static NativeDataError make(std::string_view code, std::string_view diagnostic);
  // All four parts.
  static NativeDataError field(std::string_view code, std::string_view entity_kind,
                               std::string_view field, std::string_view diagnostic);
  // A stored value that does not read back: "data_corrupt", with the diagnostic
  // "persisted <entity_kind>.<field> has an unsupported value".
  static NativeDataError corrupt(std::string_view entity_kind, std::string_view field);
  // "data_storage_failed" keeping the underlying failure's message word for word.
  static NativeDataError storage(std::string_view message);
  // "data_not_found" naming the entity kind only: "<entity_kind> record was not found".
  static NativeDataError not_found(std::string_view entity_kind);

  // "code: diagnostic".
  std::string text() const;

  friend bool operator==(const NativeDataError&, const NativeDataError&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = NativeDataError;
    return open_record("NativeDataError",
                       required(&T::code, "code"),
                       optional(&T::entity_kind, "entityKind").omit_when_absent(),
                       optional(&T::field_name, "field").omit_when_absent(),
                       required(&T::diagnostic, "diagnostic"));
  }
};

}  // namespace vask::data
