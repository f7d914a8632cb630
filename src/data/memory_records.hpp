// A saved memory as the memory store returns it. Every key is written, an absent optional as null;
// projectId and forgottenAtMs may be missing when read, other unknown keys are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/record.hpp"

namespace vask::data {

// Stored records are global or project; available and all only scope reads.
enum class MemoryScope { available, global, project, all };

constexpr auto enum_texts(MemoryScope) {
  using enum MemoryScope;
  return std::to_array<foundation::EnumText<MemoryScope>>(
      {{available, "available"}, {global, "global"}, {project, "project"}, {all, "all"}});
}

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

}  // namespace vask::data
