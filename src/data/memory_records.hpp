// The records of the assistant's saved memory: a stored memory, the results of the three memory
// capabilities (read, remember, forget), the memory error and the requests of the two management
// commands. Results ignore unknown keys when read; the requests refuse them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record.hpp"

namespace vask::data {

// Stored records are global or project; available and all only scope reads.
enum class MemoryScope { available, global, project, all };

constexpr auto enum_texts(MemoryScope) {
  using enum MemoryScope;
  return std::to_array<foundation::EnumText<MemoryScope>>(
      {{available, "available"}, {global, "global"}, {project, "project"}, {all, "all"}});
}

// A saved memory as the memory store returns it. Every key is written, an absent optional as null;
// projectId and forgottenAtMs may be missing when read.
struct InternalMemoryRecord {
  std::string record_id;  // "memory_…"
  MemoryScope scope = MemoryScope::global;
  std::optional<std::string> project_id;
  std::string content;
  std::string content_digest;  // lower-case hex SHA-256 of content, as stored
  std::string source_session_id;
  std::string source_turn_id;
  std::string source_goal_id;
  std::int64_t created_at_ms = 0;
  std::optional<std::int64_t> forgotten_at_ms;

  friend bool operator==(const InternalMemoryRecord&, const InternalMemoryRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = InternalMemoryRecord;
    return open_record("InternalMemoryRecord", required(&T::record_id, "recordId"),
                       required(&T::scope, "scope"), optional(&T::project_id, "projectId"),
                       required(&T::content, "content"),
                       required(&T::content_digest, "contentDigest"),
                       required(&T::source_session_id, "sourceSessionId"),
                       required(&T::source_turn_id, "sourceTurnId"),
                       required(&T::source_goal_id, "sourceGoalId"),
                       required(&T::created_at_ms, "createdAtMs"),
                       optional(&T::forgotten_at_ms, "forgottenAtMs"));
  }
};

// The active records of one read, in read order, and the SHA-256 of their canonical JSON array.
struct MemoryReadResult {
  std::vector<InternalMemoryRecord> records;
  std::string result_digest;

  friend bool operator==(const MemoryReadResult&, const MemoryReadResult&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = MemoryReadResult;
    return open_record("MemoryReadResult", required(&T::records, "records"),
                       required(&T::result_digest, "resultDigest"));
  }
};

// `created` is false when the identical active record already existed and nothing was written.
struct MemoryRememberResult {
  InternalMemoryRecord record;
  bool created = false;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = MemoryRememberResult;
    return open_record("MemoryRememberResult", required(&T::record, "record"),
                       required(&T::created, "created"));
  }
};

// `content_digest` is the digest of the erased content the record now carries.
struct MemoryForgetResult {
  std::string record_id;
  std::string content_digest;
  std::int64_t forgotten_at_ms = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = MemoryForgetResult;
    return open_record("MemoryForgetResult", required(&T::record_id, "recordId"),
                       required(&T::content_digest, "contentDigest"),
                       required(&T::forgotten_at_ms, "forgottenAtMs"));
  }
};

// The error of the memory resolution and of the management commands.
struct InternalMemoryError {
  std::string code;        // snake_case
  std::string diagnostic;  // an English sentence

  static InternalMemoryError make(std::string_view code, std::string_view diagnostic) {
    return InternalMemoryError{std::string(code), std::string(diagnostic)};
  }

  friend bool operator==(const InternalMemoryError&, const InternalMemoryError&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = InternalMemoryError;
    return closed_record("InternalMemoryError", required(&T::code, "code"),
                         required(&T::diagnostic, "diagnostic"));
  }
};

// The texts are checked by the command, not while reading.
struct ListInternalMemoriesRequest {
  std::string operation_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ListInternalMemoriesRequest;
    return closed_record("ListInternalMemoriesRequest", required(&T::operation_id, "operationId"));
  }
};

struct DeleteInternalMemoryRequest {
  std::string operation_id;
  std::string record_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DeleteInternalMemoryRequest;
    return closed_record("DeleteInternalMemoryRequest",
                         required(&T::operation_id, "operationId"),
                         required(&T::record_id, "recordId"));
  }
};

}  // namespace vask::data
