#include "execution/web/runtime/visible_browser_capability.hpp"

#include <array>
#include <utility>

#include "execution/web/runtime/schema_nodes.hpp"
#include "execution/web/runtime/web_capability_common.hpp"
#include "foundation/record.hpp"
#include "url/url.hpp"

namespace vask::execution::web::runtime {

namespace {

using foundation::Json;

constexpr std::string_view kVerifierId = "browser.visible.navigate.postcondition.v1";

constexpr auto kSessionOutputKeys = std::to_array<std::string_view>(
    {"canonicalUrl", "canonicalOrigin", "destinationBinding", "navigationGeneration"});

Json navigation_arguments_schema() {
  Json url = Json::object();
  url["type"] = "string";
  url["format"] = "uri";
  url["maxLength"] = 8192;
  return schema::closed_object({{"url", std::move(url)}});
}

std::string string_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return {};
  const auto found = value.find(std::string(key));
  if (found == value.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

bool is_https_text(const Json& value, std::string_view key) {
  if (!value.is_object()) return false;
  const auto found = value.find(std::string(key));
  if (found == value.end() || !found->is_string()) return false;
  const auto& text = found->get_ref<const std::string&>();
  return text.size() > 7 && text.starts_with("https://");
}

std::uint64_t generation_of(const Json& result) {
  if (!result.is_object()) return 0;
  const auto found = result.find("navigationGeneration");
  if (found == result.end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return 0;
}

}  // namespace

routing::CapabilityDescriptor visible_browser_descriptor() {
  routing::CapabilityDescriptor d = web_descriptor_frame(
      kVisibleBrowserCapabilityId,
      "Open any explicit user-supplied URL in the real in-app Browser, regardless of site or "
      "path. This is the only capability accepting a URL.",
      "turn_tool_proposal_exactly_once",
      {"chat.browserTitle", "chat.browserReload", "chat.browserClose"});
  d.input_schema = navigation_arguments_schema();
  d.output_schema = required_keys_schema(kSessionOutputKeys);
  d.downstream_model_schema = d.input_schema;
  return d;
}

arguments::ArgumentsResult<arguments::ResolvedExecutionArguments> visible_browser_arguments(
    std::string_view url) {
  Json value = Json::object();
  value["url"] = std::string(url);
  return arguments::ResolvedExecutionArguments::create(kVisibleBrowserCapabilityId,
                                                       kNavigateOperation, std::move(value));
}

arguments::ArgumentsResult<effects::EffectDescriptorV0> visible_browser_effect(
    const arguments::ResolvedExecutionArguments& arguments, std::string_view origin_turn_id,
    std::string proposed_action_id, std::string idempotency_key) {
  effects::EffectDescriptorV0 effect;
  if (auto parsed = url::parse(string_member(arguments.value, "url"))) {
    effect.destinations.push_back({"visible_browser_origin", url::origin(*parsed)});
  }
  auto argument_digest = arguments.digest();
  if (!argument_digest) return std::unexpected(argument_digest.error());

  effect.operation = std::string(kNavigateOperation);
  effect.capability_id = std::string(kVisibleBrowserCapabilityId);
  effect.data_classes = {std::string(kPublicWebDataClass), "visible_browser_state"};
  effect.object_count = 1;
  effect.blast_radius = 1;
  effect.externality = effects::Externality::public_read;
  effect.origin_turn_id = std::string(origin_turn_id);
  effect.proposed_action_id = std::move(proposed_action_id);
  effect.resolved_argument_digest = std::move(*argument_digest);
  effect.idempotency_key = std::move(idempotency_key);
  return effect;
}

VisibleBrowserExecutor::VisibleBrowserExecutor(
    std::optional<desktop::WeakAppHandle> app,
    std::shared_ptr<const visible_browser::VisibleBrowserManager> manager)
    : app_(std::move(app)), manager_(std::move(manager)) {}

std::string VisibleBrowserExecutor::executor_id() const {
  return "browser.visible.navigate.native.v1";
}

std::expected<Json, direct::NativeExecutionFailure> VisibleBrowserExecutor::execute(
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  if (effect.capability_id != kVisibleBrowserCapabilityId ||
      effect.operation != kNavigateOperation) {
    return std::unexpected(
        failure("visible_browser_effect_mismatch", "visible Browser received a mismatched effect"));
  }
  const std::optional<desktop::AppHandle> app = app_ ? app_->lock() : std::nullopt;
  if (!app) {
    return std::unexpected(failure(std::string(visible_browser::kVisibleBrowserOpenFailed),
                                   std::string(visible_browser::kVisibleBrowserOpenFailedMessage)));
  }
  auto session = manager_->open(*app, string_member(arguments.value, "url"), effect.origin_turn_id);
  if (!session) {
    return std::unexpected(direct::NativeExecutionFailure{std::string(session.error().code),
                                                          session.error().message,
                                                          session.error().outcome_unknown});
  }
  return foundation::write_json_value(*session);
}

std::string_view VisibleBrowserVerifier::verifier_id() const { return kVerifierId; }

postconditions::PostconditionResult<postconditions::PostconditionEvidence>
VisibleBrowserVerifier::verify(const effects::EffectDescriptorV0& effect,
                               const arguments::ResolvedExecutionArguments&,
                               const Json& native_result) const {
  const std::uint64_t generation = generation_of(native_result);
  const bool binding_is_string = native_result.is_object() &&
                                 native_result.contains("destinationBinding") &&
                                 native_result["destinationBinding"].is_string();
  const bool verified =
      effect.capability_id == kVisibleBrowserCapabilityId &&
      is_https_text(native_result, "canonicalUrl") &&
      is_https_text(native_result, "canonicalOrigin") && binding_is_string && generation != 0 &&
      native_result["destinationBinding"].get_ref<const std::string&>().size() == 64;
  Json observed = Json::object();
  observed["navigationGeneration"] = generation;
  return postconditions::PostconditionEvidence{std::string(kVerifierId), verified,
                                               std::move(observed)};
}

}  // namespace vask::execution::web::runtime
