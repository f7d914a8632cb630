#include "execution/direct/native_executor.hpp"

#include "execution/receipts/native_receipt.hpp"

namespace vask::execution::direct {

foundation::Json NativeExecutor::receipt_result(const foundation::Json& native_result) const {
  return native_result;
}

std::expected<std::optional<foundation::Json>, NativeExecutionFailure>
NativeExecutor::replay_verified(const effects::EffectDescriptorV0&,
                                const arguments::ResolvedExecutionArguments&,
                                const receipts::NativeReceipt& receipt) const {
  return receipt.native_result;
}

ReconciliationOutcome NativeExecutor::reconcile_unknown(
    const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments&,
    const receipts::NativeReceipt&) const {
  return ReconciliationUnsupported{};
}

}  // namespace vask::execution::direct
