#include "internal_memory/commands/memory_management.hpp"

#include <string>
#include <utility>

#include "foundation/digest.hpp"
#include "internal_memory/runtime/memory_arguments.hpp"
#include "internal_memory/runtime/memory_resolution.hpp"

namespace vask::internal_memory::commands {

namespace {

namespace memory = internal_memory::runtime;

constexpr std::string_view kSessionId = "session_profile_memory_management";
constexpr std::string_view kGoalId = "goal_profile_memory_management";
constexpr std::string_view kRouterModelId = "native.profile.memory.management.v1";

std::unexpected<InternalMemoryError> refuse(std::string_view code, std::string_view diagnostic) {
  return std::unexpected(InternalMemoryError::make(code, diagnostic));
}

bool is_operation_id(std::string_view operation_id) {
  bool valid = !operation_id.empty() && operation_id.size() <= 160;
  for (const char c : operation_id) {
    valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '/' || c == ':' || c == '_');
  }
  return valid;
}

memory::MemoryResult<memory::MemoryEffectContext> effect_context(
    const ManagementBinding& binding, std::string_view action, std::string_view key_prefix,
    std::string_view operation_id) {
  return memory::MemoryEffectContext::create(
      binding.snapshot.turn_id, std::string(kSessionId), std::string(kGoalId),
      std::string(action), std::string(key_prefix) + std::string(operation_id), std::nullopt,
      true);
}

// The verified native result of a management execution, read as `Record`.
template <class Record>
std::expected<Record, InternalMemoryError> verified_result(
    const execution::direct::ExecutionResult& executed) {
  if (executed.receipt.status != execution::receipts::NativeReceiptStatus::success) {
    return refuse(executed.receipt.failure_code.value_or("memory_management_failed"),
                  "native memory management did not produce a verified result");
  }
  if (!executed.native_result) {
    return refuse("memory_management_result_missing",
                  "native memory management returned no verified result");
  }
  auto read = foundation::read_json_value<Record>(*executed.native_result);
  if (!read) return refuse("memory_management_result_invalid", read.error().message);
  return std::move(*read);
}

std::expected<execution::direct::ExecutionResult, InternalMemoryError> run(
    const execution::direct::DirectExecution& tools, const ManagementBinding& binding,
    const memory::ResolvedMemoryEffect& resolved) {
  auto executed =
      tools.execute(binding.snapshot, binding.context, resolved.effect, resolved.arguments);
  if (!executed) return refuse("memory_management_tools_failed", executed.error().message());
  return std::move(*executed);
}

}  // namespace

std::expected<ManagementBinding, InternalMemoryError> management_binding(
    const execution::direct::DirectExecution& tools, std::string_view operation_id,
    std::string_view capability_id, std::string_view user_prompt) {
  if (!is_operation_id(operation_id)) {
    return refuse("memory_management_operation_invalid",
                  "memory management operation identifier is invalid");
  }
  const std::string turn_id =
      "turn_profile_memory_" + foundation::sha256_hex(operation_id).substr(0, 24);
  const routing::SourceSpan prompt_span{0, user_prompt.size()};

  routing::TurnSnapshot snapshot;
  snapshot.turn_id = turn_id;
  snapshot.session_id = std::string(kSessionId);
  snapshot.user_prompt = std::string(user_prompt);
  snapshot.capability_manifest_version = tools.manifest().version();
  snapshot.local_only = true;
  snapshot.source_labels = {routing::SourceLabel{"user-prompt", "trusted_native_profile_action",
                                                 "local_user",
                                                 foundation::sha256_hex(user_prompt)}};

  routing::TurnDecision decision;
  decision.turn_id = turn_id;
  decision.reasoning_route = routing::ReasoningRoute::deterministic;
  decision.mode = routing::TurnMode::tool;
  decision.normalized_goals = {
      routing::NormalizedGoal{std::string(kGoalId), std::string(user_prompt), {prompt_span}}};
  decision.proposed_capabilities = {routing::ProposedCapability{
      std::string(capability_id), std::string(kGoalId), {prompt_span}}};
  decision.router_model_id = std::string(kRouterModelId);
  decision.router_manifest_digest = foundation::sha256_hex(kRouterModelId);

  routing::TurnExecutionContext context = routing::TurnExecutionContext::for_content_model(
      snapshot, std::move(decision), {}, std::nullopt,
      foundation::Json{{"type", "object"}});
  return ManagementBinding{std::move(snapshot), std::move(context)};
}

std::expected<MemoryManagementResult, InternalMemoryError> list_internal_memories(
    const execution::direct::DirectExecution& tools, std::string_view operation_id) {
  auto binding =
      management_binding(tools, operation_id, memory::kMemoryReadCapabilityId, "View saved memory");
  if (!binding) return std::unexpected(std::move(binding.error()));
  auto context =
      effect_context(*binding, "action_profile_memory_list", "profile-memory:list:", operation_id);
  if (!context) return std::unexpected(std::move(context.error()));
  auto resolved =
      memory::resolve_read(*context, memory::ReadProposal{"", data::MemoryScope::all, 100});
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto executed = run(tools, *binding, *resolved);
  if (!executed) return std::unexpected(std::move(executed.error()));
  auto read = verified_result<data::MemoryReadResult>(*executed);
  if (!read) return std::unexpected(std::move(read.error()));
  return MemoryManagementResult{std::move(read->records), std::move(executed->receipt)};
}

std::expected<MemoryDeletionManagementResult, InternalMemoryError> delete_internal_memory(
    const execution::direct::DirectExecution& tools, const data::store::DataStore& store,
    std::string_view operation_id, std::string_view record_id) {
  auto binding = management_binding(tools, operation_id, memory::kMemoryForgetCapabilityId,
                                    "Forget saved memory");
  if (!binding) return std::unexpected(std::move(binding.error()));
  auto context = effect_context(*binding, "action_profile_memory_forget",
                                "profile-memory:forget:", operation_id);
  if (!context) return std::unexpected(std::move(context.error()));
  auto resolved = memory::resolve_management_forget(store, *context, record_id);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto executed = run(tools, *binding, *resolved);
  if (!executed) return std::unexpected(std::move(executed.error()));
  auto forgotten = verified_result<data::MemoryForgetResult>(*executed);
  if (!forgotten) return std::unexpected(std::move(forgotten.error()));
  return MemoryDeletionManagementResult{std::move(forgotten->record_id),
                                        std::move(executed->receipt)};
}

}  // namespace vask::internal_memory::commands
