// The three memory capabilities (read, remember, forget): their descriptors, the one object that
// executes and verifies all three against the store, and their registration.
//
// Thread safety: InternalMemoryRuntime is immutable after construction and shared by every
// thread that runs a memory effect; each call opens its own store connection, and the writes take
// the store's write lock.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "data/store/data_store.hpp"
#include "execution/direct/direct_execution.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::internal_memory::runtime {

inline constexpr std::string_view kMemoryExecutorId = "memory.internal.native.sqlcipher.v1";
inline constexpr std::string_view kMemoryVerifierId = "memory.internal.postcondition.sqlcipher.v1";

// The three descriptors in the order read, remember, forget.
std::vector<routing::CapabilityDescriptor> descriptors();

// One descriptor with the values the three share; `argument_schema` is both the input and the
// downstream model schema.
routing::CapabilityDescriptor descriptor(std::string_view capability_id,
                                         std::string_view router_description,
                                         foundation::Json argument_schema,
                                         foundation::Json result_schema);

class InternalMemoryRuntime final : public execution::direct::NativeExecutor,
                                    public execution::postconditions::PostconditionVerifier {
 public:
  // Without a store every call fails with "data_store_not_open" and verify cannot judge.
  explicit InternalMemoryRuntime(std::optional<data::store::DataStore> store)
      : store_(std::move(store)) {}

  std::string executor_id() const override;

  // The read, remember or forget result as JSON. Every failure is definite (outcome known) and
  // leaves the store as it was: "memory_arguments_invalid", the store's codes.
  std::expected<foundation::Json, execution::direct::NativeExecutionFailure> execute(
      const execution::effects::EffectDescriptorV0& effect,
      const execution::arguments::ResolvedExecutionArguments& arguments) const override;

  // Ids, digests and counts only, so no memory text reaches the journal or a receipt; null for a
  // value that is none of the three results.
  foundation::Json receipt_result(const foundation::Json& native_result) const override;

  // Runs execute again: a remember or forget under the same key is harmless by construction.
  std::expected<std::optional<foundation::Json>, execution::direct::NativeExecutionFailure>
  replay_verified(const execution::effects::EffectDescriptorV0& effect,
                  const execution::arguments::ResolvedExecutionArguments& arguments,
                  const execution::receipts::NativeReceipt& receipt) const override;

  std::string_view verifier_id() const override { return kMemoryVerifierId; }

  // Reads the store again: passed false when it disagrees with the result, an error text when it
  // cannot judge. Never throws.
  execution::postconditions::PostconditionResult<execution::postconditions::PostconditionEvidence>
  verify(const execution::effects::EffectDescriptorV0& effect,
         const execution::arguments::ResolvedExecutionArguments& arguments,
         const foundation::Json& native_result) const override;

 private:
  std::optional<data::store::DataStore> store_;
};

// Registers the three capabilities over one shared runtime. The first registry error is returned
// and later descriptors are not registered.
execution::direct::DirectStatus register_internal_memory_capabilities(
    execution::direct::DirectExecution& registry, std::optional<data::store::DataStore> store);

}  // namespace vask::internal_memory::runtime
