#include "internal_memory/runtime/memory_capabilities.hpp"

#include <memory>
#include <utility>
#include <variant>

#include "data/store/memory_store/memory_store.hpp"
#include "data/store/memory_store/memory_writes.hpp"
#include "foundation/json_reader.hpp"
#include "internal_memory/runtime/memory_arguments.hpp"

namespace vask::internal_memory::runtime {

namespace {

using execution::direct::NativeExecutionFailure;
using execution::postconditions::PostconditionEvidence;
using execution::postconditions::PostconditionResult;
using foundation::Json;

constexpr std::string_view kStoreNotOpen = "data_store_not_open";

constexpr std::string_view kReadArguments =
    R"({"type":"object","additionalProperties":false,"required":["query","scope","limit"],)"
    R"("properties":{"query":{"type":"string","maxLength":512},"scope":{"type":"string",)"
    R"("enum":["available","global","project"]},"limit":{"type":"integer","minimum":1,)"
    R"("maximum":100}}})";
constexpr std::string_view kReadResult =
    R"({"type":"object","additionalProperties":false,"required":["records","resultDigest"],)"
    R"("properties":{"records":{"type":"array"},"resultDigest":{"type":"string"}}})";
constexpr std::string_view kRememberArguments =
    R"({"type":"object","additionalProperties":false,"required":["content","scope"],)"
    R"("properties":{"content":{"type":"string","minLength":1,"maxLength":16000},"scope":)"
    R"({"type":"string","enum":["global","project"]}}})";
constexpr std::string_view kRememberResult =
    R"({"type":"object","additionalProperties":false,"required":["record","created"],)"
    R"("properties":{"record":{"type":"object"},"created":{"type":"boolean"}}})";
constexpr std::string_view kForgetArguments =
    R"({"type":"object","additionalProperties":false,"required":["recordId"],"properties":)"
    R"({"recordId":{"type":"string","pattern":"^memory_[0-9a-f]{32}$"}}})";
constexpr std::string_view kForgetResult =
    R"({"type":"object","additionalProperties":false,"required":["recordId","contentDigest",)"
    R"("forgottenAtMs"],"properties":{"recordId":{"type":"string"},"contentDigest":{"type":)"
    R"("string"},"forgottenAtMs":{"type":"integer"}}})";

NativeExecutionFailure store_failure(const data::NativeDataError& error) {
  return execution_failure(error.code, error.diagnostic);
}

template <class Result>
std::expected<Json, NativeExecutionFailure> encoded(
    std::expected<Result, data::NativeDataError> result) {
  if (!result) return std::unexpected(store_failure(result.error()));
  return foundation::write_json_value(*result);
}

PostconditionEvidence evidence(bool passed, Json observed) {
  return PostconditionEvidence{std::string(kMemoryVerifierId), passed, std::move(observed)};
}

PostconditionResult<PostconditionEvidence> verify_read(const data::store::DataStore& store,
                                                       const ResolvedMemoryRead& read,
                                                       const Json& native_result) {
  auto current =
      data::store::read_internal_memories(store, read.scope, read.project_id, read.query,
                                          read.limit);
  if (!current) return std::unexpected(current.error().diagnostic);
  auto result = foundation::read_json_value<data::MemoryReadResult>(native_result);
  if (!result) return std::unexpected(result.error().message);
  Json observed = Json::object();
  observed["recordCount"] = result->records.size();
  observed["resultDigest"] = result->result_digest;
  return evidence(*current == *result, std::move(observed));
}

PostconditionResult<PostconditionEvidence> verify_remember(const data::store::DataStore& store,
                                                           const ResolvedMemoryRemember& remember,
                                                           const Json& native_result) {
  auto result = foundation::read_json_value<data::MemoryRememberResult>(native_result);
  if (!result) return std::unexpected(result.error().message);
  auto stored = data::store::get_internal_memory(store, result->record.record_id);
  if (!stored) return std::unexpected(stored.error().diagnostic);
  const bool passed = stored->has_value() && **stored == result->record &&
                      !result->record.forgotten_at_ms &&
                      result->record.content == remember.content;
  Json observed = Json::object();
  observed["recordId"] = result->record.record_id;
  observed["contentDigest"] = result->record.content_digest;
  observed["active"] = passed;
  return evidence(passed, std::move(observed));
}

PostconditionResult<PostconditionEvidence> verify_forget(const data::store::DataStore& store,
                                                         const ResolvedMemoryForget& forget,
                                                         const Json& native_result) {
  auto result = foundation::read_json_value<data::MemoryForgetResult>(native_result);
  if (!result) return std::unexpected(result.error().message);
  auto stored = data::store::get_internal_memory(store, forget.record_id);
  if (!stored) return std::unexpected(stored.error().diagnostic);
  const std::string& erased = data::store::erased_memory_digest();
  const bool passed = result->record_id == forget.record_id && result->content_digest == erased &&
                      stored->has_value() &&
                      (*stored)->content == data::store::kMemoryErasedContent &&
                      (*stored)->content_digest == erased &&
                      (*stored)->forgotten_at_ms == result->forgotten_at_ms;
  Json observed = Json::object();
  observed["recordId"] = forget.record_id;
  observed["contentDigest"] = result->content_digest;
  observed["forgotten"] = passed;
  return evidence(passed, std::move(observed));
}

}  // namespace

routing::CapabilityDescriptor descriptor(std::string_view capability_id,
                                         std::string_view router_description,
                                         Json argument_schema, Json result_schema) {
  routing::CapabilityDescriptor made;
  made.capability_id = std::string(capability_id);
  made.router_description = std::string(router_description);
  made.input_schema = argument_schema;
  made.downstream_model_schema = std::move(argument_schema);
  made.output_schema = std::move(result_schema);
  made.native_executor_id = std::string(kMemoryExecutorId);
  made.resource_resolver_id = "memory.internal.resolver.v1";
  made.postcondition_verifier_id = std::string(kMemoryVerifierId);
  made.idempotency_strategy = "turn_goal_action_exactly_once";
  made.receipt_renderer_id = "memory.internal.receipt.v1";
  made.localization_keys = {"profile.memoryTitle", "profile.memoryForgotten"};
  made.effect_metadata_inputs = {"operation", "scope", "source_turn_id", "source_goal_id",
                                 "resolved_argument_digest"};
  return made;
}

std::vector<routing::CapabilityDescriptor> descriptors() {
  const auto schema = [](std::string_view text) { return foundation::read_json(text).value(); };
  return {
      descriptor(kMemoryReadCapabilityId,
                 "Recall saved past decisions, discussions and facts from global or "
                 "current-project memory. Query is a literal substring filter; an empty query "
                 "lists the scope.",
                 schema(kReadArguments), schema(kReadResult)),
      descriptor(kMemoryRememberCapabilityId,
                 "Save one explicit user-authorized fact or preference to VASK internal memory in "
                 "global or current-project scope.",
                 schema(kRememberArguments), schema(kRememberResult)),
      descriptor(kMemoryForgetCapabilityId,
                 "Forget one exact VASK internal-memory record by its native record identifier.",
                 schema(kForgetArguments), schema(kForgetResult)),
  };
}

std::string InternalMemoryRuntime::executor_id() const { return std::string(kMemoryExecutorId); }

std::expected<Json, NativeExecutionFailure> InternalMemoryRuntime::execute(
    const execution::effects::EffectDescriptorV0&,
    const execution::arguments::ResolvedExecutionArguments& arguments) const {
  auto decoded = decode_resolved(arguments);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (!store_) {
    return std::unexpected(execution_failure(kStoreNotOpen, "the encrypted store is not open"));
  }
  const data::store::DataStore& store = *store_;
  if (const auto* read = std::get_if<ResolvedMemoryRead>(&*decoded)) {
    return encoded(data::store::read_internal_memories(store, read->scope, read->project_id,
                                                       read->query, read->limit));
  }
  if (const auto* remember = std::get_if<ResolvedMemoryRemember>(&*decoded)) {
    return encoded(data::store::remember_internal_memory(
        store, data::store::MemoryRememberInput{
                   remember->scope, remember->project_id, remember->content,
                   remember->source_session_id, remember->source_turn_id,
                   remember->source_goal_id, remember->idempotency_key}));
  }
  const auto& forget = std::get<ResolvedMemoryForget>(*decoded);
  return encoded(data::store::forget_internal_memory(
      store, data::store::MemoryForgetInput{forget.record_id, forget.record_binding_digest,
                                            forget.source_turn_id, forget.source_goal_id,
                                            forget.idempotency_key}));
}

Json InternalMemoryRuntime::receipt_result(const Json& native_result) const {
  Json value = Json::object();
  if (auto read = foundation::read_json_value<data::MemoryReadResult>(native_result)) {
    value["recordCount"] = read->records.size();
    value["resultDigest"] = read->result_digest;
  } else if (auto remember =
                 foundation::read_json_value<data::MemoryRememberResult>(native_result)) {
    value["recordId"] = remember->record.record_id;
    value["contentDigest"] = remember->record.content_digest;
    value["created"] = remember->created;
  } else if (auto forget = foundation::read_json_value<data::MemoryForgetResult>(native_result)) {
    value["recordId"] = forget->record_id;
    value["contentDigest"] = forget->content_digest;
    value["forgottenAtMs"] = forget->forgotten_at_ms;
  } else {
    return Json();
  }
  return value;
}

std::expected<std::optional<Json>, NativeExecutionFailure> InternalMemoryRuntime::replay_verified(
    const execution::effects::EffectDescriptorV0& effect,
    const execution::arguments::ResolvedExecutionArguments& arguments,
    const execution::receipts::NativeReceipt&) const {
  auto result = execute(effect, arguments);
  if (!result) return std::unexpected(std::move(result.error()));
  return std::optional<Json>(std::move(*result));
}

PostconditionResult<PostconditionEvidence> InternalMemoryRuntime::verify(
    const execution::effects::EffectDescriptorV0&,
    const execution::arguments::ResolvedExecutionArguments& arguments,
    const Json& native_result) const {
  try {
    auto decoded = decode_resolved(arguments);
    if (!decoded) return std::unexpected(decoded.error().message);
    if (!store_) return std::unexpected(std::string(kStoreNotOpen));
    if (const auto* read = std::get_if<ResolvedMemoryRead>(&*decoded)) {
      return verify_read(*store_, *read, native_result);
    }
    if (const auto* remember = std::get_if<ResolvedMemoryRemember>(&*decoded)) {
      return verify_remember(*store_, *remember, native_result);
    }
    return verify_forget(*store_, std::get<ResolvedMemoryForget>(*decoded), native_result);
  } catch (...) {
    return std::unexpected(std::string("memory postcondition could not be checked"));
  }
}

execution::direct::DirectStatus register_internal_memory_capabilities(
    execution::direct::DirectExecution& registry, std::optional<data::store::DataStore> store) {
  const auto runtime = std::make_shared<InternalMemoryRuntime>(std::move(store));
  for (routing::CapabilityDescriptor& made : descriptors()) {
    if (auto registered = registry.register_capability(std::move(made), runtime, runtime);
        !registered) {
      return registered;
    }
  }
  return {};
}

}  // namespace vask::internal_memory::runtime
