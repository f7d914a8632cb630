#include "execution/postconditions/postcondition_verifier.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vask::execution::postconditions {

PostconditionResult<PostconditionExpectationSet> PostconditionVerifier::expectations(
    std::span<const routing::SemanticPostcondition> required_checks,
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  foundation::Json expected = foundation::Json::object();
  expected["operation"] = effect.operation;
  arguments::ArgumentsResult<std::string> arguments_digest = arguments.digest();
  if (!arguments_digest) return std::unexpected(arguments_digest.error().message());
  expected["resolvedArgumentsSha256"] = std::move(*arguments_digest);
  return PostconditionExpectationSet::make(
      std::string(verifier_id()), effect.capability_id,
      std::vector<routing::SemanticPostcondition>(required_checks.begin(), required_checks.end()),
      std::move(expected));
}

PostconditionResult<std::optional<LegacyReceiptRebinding>>
PostconditionVerifier::normalize_legacy_verified_receipt(
    const PostconditionExpectationSet& /*current*/, const effects::EffectDescriptorV0& /*effect*/,
    const arguments::ResolvedExecutionArguments& /*arguments*/,
    const receipts::NativeReceipt& /*receipt*/) const {
  return std::nullopt;
}

}  // namespace vask::execution::postconditions
