#include "internal_memory/runtime/memory_resolution.hpp"

#include <utility>

#include "data/store/memory_store/memory_store.hpp"
#include "foundation/digest.hpp"
#include "foundation/record_tagged.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::internal_memory::runtime {

namespace {

namespace effects = execution::effects;

constexpr std::string_view kProposalInvalid = "memory proposal does not match the accepted schema";

std::unexpected<InternalMemoryError> refuse(std::string_view code, std::string_view diagnostic) {
  return std::unexpected(InternalMemoryError::make(code, diagnostic));
}

std::unexpected<InternalMemoryError> from_store(const data::NativeDataError& error) {
  return refuse(error.code, error.diagnostic);
}

// A proposal of the capability's record; the reader's own message never reaches the caller.
template <class Proposal>
MemoryResult<Proposal> read_proposal(const foundation::Json& arguments) {
  auto read = foundation::read_json_value<Proposal>(arguments);
  if (!read) return refuse("memory_arguments_invalid", kProposalInvalid);
  return std::move(*read);
}

MemoryResult<ResolvedMemoryEffect> resolve_remember(const MemoryEffectContext& context,
                                                    const RememberProposal& proposal) {
  if (proposal.scope != MemoryScope::global && proposal.scope != MemoryScope::project) {
    return refuse("memory_scope_invalid", "remember requires a global or project scope");
  }
  auto content = data::store::validate_memory_content(proposal.content);
  if (!content) return from_store(content.error());
  std::optional<std::string> project;
  if (proposal.scope == MemoryScope::project) {
    if (!context.project_id()) {
      return refuse("memory_project_required", "project-scoped memory requires an active project");
    }
    project = context.project_id();
  }
  const std::string identifier = scope_identifier(proposal.scope, project);
  return finish_resolution(
      context, kMemoryRememberCapabilityId, "remember_internal_memory",
      ResolvedMemoryRemember{proposal.scope, std::move(project), std::move(*content),
                             context.session_id(), context.turn_id(), context.source_goal_id(),
                             context.idempotency_key()},
      {}, {effects::EffectDestination{"internal_memory_scope", identifier}},
      effects::Reversibility::reversible);
}

}  // namespace

MemoryResult<void> require_machine(std::string_view label, std::string_view value,
                                   std::size_t max_bytes) {
  bool valid = !value.empty() && value.size() <= max_bytes;
  for (const char c : value) {
    valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '/' || c == ':' || c == '_');
  }
  if (!valid) {
    return refuse("memory_binding_invalid", "internal-memory " + std::string(label) + " is invalid");
  }
  return {};
}

MemoryResult<MemoryEffectContext> MemoryEffectContext::create(
    std::string turn_id, std::string session_id, std::string source_goal_id,
    std::string proposed_action_id, std::string idempotency_key,
    std::optional<std::string> project_id, bool management) {
  if (auto checked = require_machine("turn id", turn_id, 160); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (!turn_id.starts_with("turn_")) {
    return refuse("memory_source_turn_invalid",
                  "internal-memory source turn must use a native turn identifier");
  }
  struct Bound {
    std::string_view label;
    const std::string& value;
    std::size_t max_bytes;
  };
  for (const Bound& bound : {Bound{"session id", session_id, 160},
                             Bound{"source goal", source_goal_id, 80},
                             Bound{"proposed action", proposed_action_id, 160},
                             Bound{"idempotency key", idempotency_key, 512}}) {
    if (auto checked = require_machine(bound.label, bound.value, bound.max_bytes); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  if (project_id) {
    if (auto checked = require_machine("project id", *project_id, 200); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    if (!project_id->starts_with("project_")) {
      return refuse("memory_project_binding_invalid", "internal-memory project binding is invalid");
    }
  }
  MemoryEffectContext context;
  context.turn_id_ = std::move(turn_id);
  context.session_id_ = std::move(session_id);
  context.source_goal_id_ = std::move(source_goal_id);
  context.proposed_action_id_ = std::move(proposed_action_id);
  context.idempotency_key_ = std::move(idempotency_key);
  context.project_id_ = std::move(project_id);
  context.management_ = management;
  return context;
}

std::string scope_identifier(MemoryScope scope, const std::optional<std::string>& project_id) {
  std::string identifier(foundation::enum_text(scope));
  if (project_id) identifier += ":" + *project_id;
  return identifier;
}

MemoryResult<ResolvedMemoryEffect> resolve_internal_memory_capability(
    const data::store::DataStore& store, const MemoryEffectContext& context,
    std::string_view capability_id, const foundation::Json& arguments) {
  if (capability_id == kMemoryForgetCapabilityId) {
    auto proposal = read_proposal<ForgetProposal>(arguments);
    if (!proposal) return std::unexpected(std::move(proposal.error()));
    return resolve_forget(store, context, *proposal);
  }
  if (capability_id == kMemoryReadCapabilityId) {
    auto proposal = read_proposal<ReadProposal>(arguments);
    if (!proposal) return std::unexpected(std::move(proposal.error()));
    return resolve_read(context, *proposal);
  }
  if (capability_id == kMemoryRememberCapabilityId) {
    auto proposal = read_proposal<RememberProposal>(arguments);
    if (!proposal) return std::unexpected(std::move(proposal.error()));
    return resolve_remember(context, *proposal);
  }
  return refuse("memory_capability_unknown", "internal-memory capability is not registered");
}

MemoryResult<ResolvedMemoryEffect> resolve_read(const MemoryEffectContext& context,
                                                const ReadProposal& proposal) {
  if (proposal.query.size() > data::store::kMemoryQueryMaxBytes ||
      proposal.query.find('\0') != std::string::npos) {
    return refuse("memory_query_invalid", "memory query exceeds the native literal-filter bound");
  }
  if (proposal.limit < 1 || proposal.limit > data::store::kMemoryReadMaxLimit) {
    return refuse("memory_limit_invalid", "memory result limit is outside the native bound");
  }
  std::optional<std::string> project;
  switch (proposal.scope) {
    case MemoryScope::available:
      project = context.project_id();
      break;
    case MemoryScope::global:
      break;
    case MemoryScope::project:
      if (!context.project_id()) {
        return refuse("memory_project_required",
                      "project-scoped memory requires an active project");
      }
      project = context.project_id();
      break;
    case MemoryScope::all:
      if (!context.management()) {
        return refuse("memory_scope_invalid",
                      "all-project memory is available only to the explicit management surface");
      }
      break;
  }
  const std::string identifier = scope_identifier(proposal.scope, project);
  return finish_resolution(
      context, kMemoryReadCapabilityId, "read_internal_memory",
      ResolvedMemoryRead{proposal.scope, std::move(project), proposal.query, proposal.limit},
      {effects::CanonicalResource{"internal_memory_scope", identifier, std::nullopt}}, {},
      effects::Reversibility::no_mutation);
}

MemoryResult<ResolvedMemoryEffect> resolve_forget(const data::store::DataStore& store,
                                                  const MemoryEffectContext& context,
                                                  const ForgetProposal& proposal) {
  auto record_id = data::store::validate_memory_record_id(proposal.record_id);
  if (!record_id) return from_store(record_id.error());
  auto key = data::store::validate_memory_machine_value(
      context.idempotency_key(), data::store::kMemoryIdempotencyKeyMaxBytes, "idempotency key");
  if (!key) return from_store(key.error());
  auto stored = data::store::get_internal_memory_forget_binding(store, *record_id);
  if (!stored) return from_store(stored.error());
  if (!*stored) return refuse("memory_not_found", "memory record was not found");
  const data::InternalMemoryRecord& record = (*stored)->record;
  if (record.forgotten_at_ms && (*stored)->forgotten_idempotency_key != *key) {
    return refuse("memory_already_forgotten",
                  "memory record was already forgotten by a different effect");
  }
  const bool reachable = context.management() || !record.project_id ||
                         (context.project_id() && *context.project_id() == *record.project_id);
  if (!reachable) {
    return refuse("memory_scope_unavailable", "memory record is outside the active project scope");
  }
  return finish_resolution(
      context, kMemoryForgetCapabilityId, "forget_internal_memory",
      ResolvedMemoryForget{record.record_id, foundation::sha256_hex(record.record_id),
                           context.turn_id(), context.source_goal_id(), context.idempotency_key()},
      {effects::CanonicalResource{"internal_memory_record", record.record_id, std::nullopt}}, {},
      effects::Reversibility::irreversible);
}

MemoryResult<ResolvedMemoryEffect> resolve_management_forget(const data::store::DataStore& store,
                                                             const MemoryEffectContext& context,
                                                             std::string_view record_id) {
  if (!context.management()) {
    return refuse("memory_management_binding_invalid",
                  "memory management delete requires a trusted management binding");
  }
  return resolve_forget(store, context, ForgetProposal{std::string(record_id)});
}

MemoryResult<ResolvedMemoryEffect> finish_resolution(
    const MemoryEffectContext& context, std::string_view capability_id, std::string_view operation,
    const ResolvedMemoryArguments& arguments,
    std::vector<effects::CanonicalResource> canonical_resources,
    std::vector<effects::EffectDestination> destinations, effects::Reversibility reversibility) {
  auto resolved = execution::arguments::ResolvedExecutionArguments::create(
      capability_id, operation, write_resolved(arguments));
  if (!resolved) return refuse("memory_arguments_invalid", resolved.error().message());
  auto digest = resolved->digest();
  if (!digest) return refuse("memory_arguments_invalid", digest.error().message());
  effects::EffectDescriptorV0 effect;
  effect.operation = std::string(operation);
  effect.capability_id = std::string(capability_id);
  effect.canonical_resources = std::move(canonical_resources);
  effect.destinations = std::move(destinations);
  effect.data_classes = {"private_internal_memory"};
  effect.object_count = 1;
  effect.blast_radius = 1;
  effect.reversibility = reversibility;
  effect.externality = effects::Externality::local_only;
  effect.privilege_level = effects::PrivilegeLevel::standard;
  effect.executable_code = false;
  effect.origin_turn_id = context.turn_id();
  effect.proposed_action_id = context.proposed_action_id();
  effect.resolved_argument_digest = std::move(*digest);
  effect.idempotency_key = context.idempotency_key();
  return ResolvedMemoryEffect{std::move(effect), std::move(*resolved)};
}

foundation::Json write_resolved(const ResolvedMemoryArguments& arguments) {
  return foundation::write_tagged_variant<MemoryArgumentsKind>(arguments);
}

execution::direct::NativeExecutionFailure execution_failure(std::string_view code,
                                                            std::string_view message) {
  return {std::string(code), std::string(message), false};
}

std::expected<ResolvedMemoryArguments, execution::direct::NativeExecutionFailure> decode_resolved(
    const execution::arguments::ResolvedExecutionArguments& arguments) {
  ResolvedMemoryArguments decoded;
  if (!foundation::read_tagged_variant<MemoryArgumentsKind>(arguments.value, decoded)) {
    return std::unexpected(
        execution_failure("memory_arguments_invalid", "resolved memory arguments are invalid"));
  }
  return decoded;
}

}  // namespace vask::internal_memory::runtime
