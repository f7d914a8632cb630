// What the content model proposes for the three memory capabilities, and the resolved arguments
// that bind one memory effect: a record tagged by "kind" (read, remember, forget) that the
// executor and the verifier read back with decode_resolved.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "data/memory_records.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/native_executor.hpp"
#include "foundation/record.hpp"

namespace vask::internal_memory::runtime {

using data::MemoryScope;

inline constexpr std::string_view kMemoryReadCapabilityId = "memory.internal.read";
inline constexpr std::string_view kMemoryRememberCapabilityId = "memory.internal.remember";
inline constexpr std::string_view kMemoryForgetCapabilityId = "memory.internal.forget";

// Proposals: every member required, no other member, the scope as its text ("all" included; the
// resolver decides about it).
struct ReadProposal {
  std::string query;
  MemoryScope scope = MemoryScope::available;
  std::uint64_t limit = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ReadProposal;
    return closed_record("ReadProposal", required(&T::query, "query"),
                         required(&T::scope, "scope"), required(&T::limit, "limit"));
  }
};

struct RememberProposal {
  std::string content;
  MemoryScope scope = MemoryScope::global;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = RememberProposal;
    return closed_record("RememberProposal", required(&T::content, "content"),
                         required(&T::scope, "scope"));
  }
};

struct ForgetProposal {
  std::string record_id;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ForgetProposal;
    return closed_record("ForgetProposal", required(&T::record_id, "recordId"));
  }
};

struct ResolvedMemoryRead {
  MemoryScope scope = MemoryScope::available;
  std::optional<std::string> project_id;
  std::string query;
  std::uint64_t limit = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedMemoryRead;
    return closed_record("ResolvedMemoryRead", required(&T::scope, "scope"),
                         optional(&T::project_id, "project_id"), required(&T::query, "query"),
                         required(&T::limit, "limit"));
  }
};

struct ResolvedMemoryRemember {
  MemoryScope scope = MemoryScope::global;
  std::optional<std::string> project_id;
  std::string content;
  std::string source_session_id;
  std::string source_turn_id;
  std::string source_goal_id;
  std::string idempotency_key;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedMemoryRemember;
    return closed_record(
        "ResolvedMemoryRemember", required(&T::scope, "scope"),
        optional(&T::project_id, "project_id"), required(&T::content, "content"),
        required(&T::source_session_id, "source_session_id"),
        required(&T::source_turn_id, "source_turn_id"),
        required(&T::source_goal_id, "source_goal_id"),
        required(&T::idempotency_key, "idempotency_key"));
  }
};

struct ResolvedMemoryForget {
  std::string record_id;
  // SHA-256 of the record id; an older form named it expected_content_digest (a content digest).
  std::string record_binding_digest;
  std::string source_turn_id;
  std::string source_goal_id;
  std::string idempotency_key;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedMemoryForget;
    return closed_record(
        "ResolvedMemoryForget", required(&T::record_id, "record_id"),
        required(&T::record_binding_digest, "record_binding_digest")
            .also_read_as("expected_content_digest"),
        required(&T::source_turn_id, "source_turn_id"),
        required(&T::source_goal_id, "source_goal_id"),
        required(&T::idempotency_key, "idempotency_key"));
  }
};

enum class MemoryArgumentsKind { read, remember, forget };

constexpr auto enum_texts(MemoryArgumentsKind) {
  using enum MemoryArgumentsKind;
  return std::to_array<foundation::EnumText<MemoryArgumentsKind>>(
      {{read, "read"}, {remember, "remember"}, {forget, "forget"}});
}

using ResolvedMemoryArguments =
    std::variant<ResolvedMemoryRead, ResolvedMemoryRemember, ResolvedMemoryForget>;

// "kind" first, then the variant's members in declared order; an absent project as null.
foundation::Json write_resolved(const ResolvedMemoryArguments& arguments);

// The failure with `code` and `message`, outcome known (the effect surely did not happen).
execution::direct::NativeExecutionFailure execution_failure(std::string_view code,
                                                            std::string_view message);

// The arguments' value read as ResolvedMemoryArguments (object or array form). Errors:
// "memory_arguments_invalid", "resolved memory arguments are invalid"; the reader's text is
// dropped.
std::expected<ResolvedMemoryArguments, execution::direct::NativeExecutionFailure> decode_resolved(
    const execution::arguments::ResolvedExecutionArguments& arguments);

}  // namespace vask::internal_memory::runtime
