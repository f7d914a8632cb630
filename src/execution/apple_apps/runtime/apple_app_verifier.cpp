#include "execution/apple_apps/runtime/apple_app_verifier.hpp"

#include <string>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/resolver/capability_table.hpp"

namespace vask::execution::apple_apps::runtime {
namespace {

using foundation::Json;

const Json* member(const Json& result, const char* key) {
  if (!result.is_object()) return nullptr;
  const auto found = result.find(key);
  return found == result.end() ? nullptr : &*found;
}

bool text_equals(const Json* value, std::string_view expected) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// The binding a write carries; nothing for a read.
const std::string* binding_of(const contracts::ResolvedAppleAppArguments& request) {
  return std::visit(
      []<class Op>(const Op& op) -> const std::string* {
        if constexpr (requires { op.binding; }) {
          return &op.binding;
        } else {
          return nullptr;
        }
      },
      request.alternative);
}

}  // namespace

postconditions::PostconditionResult<postconditions::PostconditionEvidence>
AppleAppVerifier::verify(const effects::EffectDescriptorV0& effect,
                         const arguments::ResolvedExecutionArguments& arguments,
                         const Json& native_result) const {
  auto request = contracts::ResolvedAppleAppArguments::from_json_value(arguments.value);
  if (!request) return std::unexpected(std::string("apple_verifier_arguments_invalid"));
  const std::string* binding = binding_of(*request);
  const bool binding_verified =
      binding == nullptr || text_equals(member(native_result, "binding"), *binding);
  const std::string_view backend = spec_.capability_id == "apple.notification.deliver"
                                       ? "user_notifications"
                                       : "applescript";
  const auto& row = resolver::kAppleAppCapabilities[request->alternative.index()];
  const Json* verified = member(native_result, "verified");
  const bool passed = effect.capability_id == spec_.capability_id &&
                      row.capability_id == spec_.capability_id &&
                      text_equals(member(native_result, "backend"), backend) &&
                      verified != nullptr && verified->is_boolean() && verified->get<bool>() &&
                      binding_verified;
  Json observed = Json::object();
  observed["nativeVerified"] = verified != nullptr ? *verified : Json(nullptr);
  observed["bindingVerified"] = binding_verified;
  observed["capability"] = spec_.capability_id;
  return postconditions::PostconditionEvidence{std::string(spec_.verifier_id), passed,
                                               std::move(observed)};
}

}  // namespace vask::execution::apple_apps::runtime
