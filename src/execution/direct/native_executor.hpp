// The interface every capability family implements to perform its effect, and what the registry
// keeps per capability: the executor beside the postcondition verifier that checks it.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "foundation/json.hpp"

namespace vask::execution::effects {
struct EffectDescriptorV0;
}
namespace vask::execution::receipts {
struct NativeReceipt;
}
namespace vask::execution::postconditions {
class PostconditionVerifier;
}

namespace vask::execution::direct {

// The failure of execute, replay_verified and reconcile_unknown.
struct NativeExecutionFailure {
  std::string code;     // stable snake_case, chosen by the executor
  std::string message;  // an English sentence
  // True when the executor cannot tell whether the effect happened; false when it surely did not.
  bool outcome_unknown = false;

  friend bool operator==(const NativeExecutionFailure&, const NativeExecutionFailure&) = default;
};

// The answers of reconcile_unknown.
struct ReconciliationOccurred {  // the effect took place
  foundation::Json native_result;
};
struct ReconciliationFailed {  // outcome_unknown false: it did not occur; true: still unknown
  NativeExecutionFailure failure;
};
struct ReconciliationUnsupported {};
struct ReconciliationError {  // the attempt itself failed; its text is discarded
  NativeExecutionFailure failure;
};
using ReconciliationOutcome = std::variant<ReconciliationOccurred, ReconciliationFailed,
                                           ReconciliationUnsupported, ReconciliationError>;

// Performs one capability's effect. One object serves concurrent calls on several threads, so
// every operation must be safe to call concurrently. An exception escaping an operation is
// caught by the caller and treated as a failure whose outcome is unknown.
class NativeExecutor {
 public:
  virtual ~NativeExecutor() = default;

  // The stable id; must equal the descriptor's nativeExecutorId.
  virtual std::string executor_id() const = 0;

  // Performs the effect of a validated call: its native result, or why it failed.
  virtual std::expected<foundation::Json, NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const = 0;

  // The form of `native_result` stored in the receipt. Default: a copy.
  virtual foundation::Json receipt_result(const foundation::Json& native_result) const;

  // Rebuilds the native result of an already verified effect without performing it again.
  // Default: the receipt's nativeResult when present, otherwise nothing.
  virtual std::expected<std::optional<foundation::Json>, NativeExecutionFailure> replay_verified(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const receipts::NativeReceipt& receipt) const;

  // Asks the target system whether an effect recorded as unknown took place.
  // Default: ReconciliationUnsupported.
  virtual ReconciliationOutcome reconcile_unknown(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const receipts::NativeReceipt& receipt) const;
};

// The components of one registered capability. Shared, so a running call keeps them alive after
// the capability is unregistered.
struct CapabilityRuntime {
  std::shared_ptr<const NativeExecutor> executor;
  std::shared_ptr<const postconditions::PostconditionVerifier> verifier;
};

}  // namespace vask::execution::direct
