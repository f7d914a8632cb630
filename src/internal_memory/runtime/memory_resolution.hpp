// The resolver of the memory capabilities: it checks a proposal (the content model's, or the
// management surface's) against the turn it comes from and binds it to exactly one effect, the
// resolved arguments and the effect descriptor that the execution framework runs. Nothing is
// written during a resolution; a forget reads the stored record.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/memory_records.hpp"
#include "data/store/data_store.hpp"
#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "foundation/json.hpp"
#include "internal_memory/runtime/memory_arguments.hpp"

namespace vask::internal_memory::runtime {

using data::InternalMemoryError;

template <class T>
using MemoryResult = std::expected<T, InternalMemoryError>;

// The origin of one memory effect, every identifier checked. Built only by create().
class MemoryEffectContext {
 public:
  // Errors, in order: "memory_binding_invalid" for a turn id that is not a machine identifier of
  // at most 160 bytes; "memory_source_turn_invalid" unless it begins "turn_"; the same binding
  // error for the session (160), source goal (80), proposed action (160) and idempotency key
  // (512); for a project id, the binding error (200) and "memory_project_binding_invalid" unless
  // it begins "project_". `management` is true only for the trusted management surface.
  static MemoryResult<MemoryEffectContext> create(std::string turn_id, std::string session_id,
                                                  std::string source_goal_id,
                                                  std::string proposed_action_id,
                                                  std::string idempotency_key,
                                                  std::optional<std::string> project_id,
                                                  bool management);

  const std::string& turn_id() const { return turn_id_; }
  const std::string& session_id() const { return session_id_; }
  const std::string& source_goal_id() const { return source_goal_id_; }
  const std::string& proposed_action_id() const { return proposed_action_id_; }
  const std::string& idempotency_key() const { return idempotency_key_; }
  const std::optional<std::string>& project_id() const { return project_id_; }
  bool management() const { return management_; }

 private:
  MemoryEffectContext() = default;

  std::string turn_id_;
  std::string session_id_;
  std::string source_goal_id_;
  std::string proposed_action_id_;
  std::string idempotency_key_;
  std::optional<std::string> project_id_;
  bool management_ = false;
};

struct ResolvedMemoryEffect {
  execution::effects::EffectDescriptorV0 effect;
  execution::arguments::ResolvedExecutionArguments arguments;
};

// Passes when `value` is 1 to `max_bytes` bytes of ASCII letters, digits and "-./:_". Otherwise
// "memory_binding_invalid", "internal-memory <label> is invalid".
MemoryResult<void> require_machine(std::string_view label, std::string_view value,
                                   std::size_t max_bytes);

// The scope's text, then ":" and the project when there is one ("available:project_…").
std::string scope_identifier(MemoryScope scope, const std::optional<std::string>& project_id);

// Dispatches a model's proposal by capability id. Errors: "memory_capability_unknown";
// "memory_arguments_invalid" ("memory proposal does not match the accepted schema") for
// arguments that do not read as the capability's proposal; then resolve_read's, the remember's
// ("memory_scope_invalid", "memory_content_invalid", "memory_project_required") or
// resolve_forget's. Every bound is checked before the store is read.
MemoryResult<ResolvedMemoryEffect> resolve_internal_memory_capability(
    const data::store::DataStore& store, const MemoryEffectContext& context,
    std::string_view capability_id, const foundation::Json& arguments);

// Errors, in order: "memory_query_invalid", "memory_limit_invalid", "memory_project_required"
// (scope project without the context's project), "memory_scope_invalid" (scope all without the
// management flag).
MemoryResult<ResolvedMemoryEffect> resolve_read(const MemoryEffectContext& context,
                                                const ReadProposal& proposal);

// Errors, in order: "memory_record_id_invalid", "memory_source_binding_invalid" (the context's
// idempotency key), the store's connection or "data_storage_failed", "memory_not_found",
// "memory_already_forgotten" (forgotten under another key), "memory_scope_unavailable" (a record
// of another project, unless the management flag is set).
MemoryResult<ResolvedMemoryEffect> resolve_forget(const data::store::DataStore& store,
                                                  const MemoryEffectContext& context,
                                                  const ForgetProposal& proposal);

// resolve_forget for a user's deletion; "memory_management_binding_invalid" without the
// management flag.
MemoryResult<ResolvedMemoryEffect> resolve_management_forget(const data::store::DataStore& store,
                                                             const MemoryEffectContext& context,
                                                             std::string_view record_id);

// Builds the resolved arguments and the effect descriptor. Errors: "memory_arguments_invalid"
// with the arguments' own error text.
MemoryResult<ResolvedMemoryEffect> finish_resolution(
    const MemoryEffectContext& context, std::string_view capability_id, std::string_view operation,
    const ResolvedMemoryArguments& arguments,
    std::vector<execution::effects::CanonicalResource> canonical_resources,
    std::vector<execution::effects::EffectDestination> destinations,
    execution::effects::Reversibility reversibility);

}  // namespace vask::internal_memory::runtime
