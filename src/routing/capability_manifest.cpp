#include "routing/capability_manifest.hpp"

#include <array>
#include <utility>

#include "foundation/digest.hpp"
#include "routing/capability_availability.hpp"
#include "routing/internal/value_rules.hpp"

namespace vask::routing {
namespace {

constexpr std::size_t kTextFieldBytes = 160;
constexpr std::size_t kCapabilityIdBytes = 120;
constexpr auto kCommonKeys = std::to_array<std::string_view>(
    {"capabilities.common.progress", "capabilities.common.complete", "capabilities.common.failed"});

std::unexpected<foundation::Error> invalid_value(std::string_view name) {
  return foundation::fail(std::string(kCapabilityInvalidValue), "invalid " + std::string(name));
}

bool is_text_field(std::string_view text) {
  return !text.empty() && text.size() <= kTextFieldBytes && !has_control_character(text);
}

bool is_localization_key(std::string_view key) {
  if (key.empty() || key.size() > kTextFieldBytes || key.find('.') == std::string_view::npos) {
    return false;
  }
  for (const char c : key) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool is_capability_id(std::string_view id) {
  if (id.empty() || id.size() > kCapabilityIdBytes) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                         c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool is_healthy(CapabilityAvailabilityState state) {
  return state == CapabilityAvailabilityState::ready ||
         state == CapabilityAvailabilityState::not_required;
}

}  // namespace

foundation::Result<std::string> CapabilityDescriptor::completion_localization_key() const {
  if (localization_keys.empty()) {
    return foundation::fail(std::string(kCapabilityMissingMetadata),
                            "capability " + capability_id + " is missing localization_keys");
  }
  const std::string& first = localization_keys.front();
  if (!is_localization_key(first)) return invalid_value("localization key");
  for (const std::string_view common : kCommonKeys) {
    if (first == common) return invalid_value("completion localization key");
  }
  return first;
}

foundation::Status validate_descriptor(const CapabilityDescriptor& d) {
  if (d.schema_version != 1) {
    return foundation::fail(
        std::string(kCapabilityUnsupportedSchema),
        "capability schema version " + std::to_string(d.schema_version) + " is unsupported");
  }
  const std::pair<const std::string*, std::string_view> text_fields[] = {
      {&d.router_description, "router description"},
      {&d.native_executor_id, "native executor"},
      {&d.resource_resolver_id, "resource resolver"},
      {&d.postcondition_verifier_id, "postcondition verifier"},
      {&d.idempotency_strategy, "idempotency strategy"},
      {&d.receipt_renderer_id, "receipt renderer"},
  };
  for (const auto& [value, name] : text_fields) {
    if (!is_text_field(*value)) return invalid_value(name);
  }
  if (!is_capability_id(d.capability_id)) return invalid_value("capability id");
  if (auto key = d.completion_localization_key(); !key) return std::unexpected(key.error());
  for (std::size_t i = 0; i < d.localization_keys.size(); ++i) {
    if (!is_localization_key(d.localization_keys[i])) return invalid_value("localization key");
    for (std::size_t j = 0; j < i; ++j) {
      if (d.localization_keys[j] == d.localization_keys[i]) {
        return invalid_value("localization keys");
      }
    }
  }
  if (d.effect_metadata_inputs.empty()) {
    return foundation::fail(std::string(kCapabilityMissingMetadata),
                            "capability " + d.capability_id + " is missing effect_metadata_inputs");
  }
  const std::pair<const foundation::Json*, std::string_view> schemas[] = {
      {&d.input_schema, "input_schema"},
      {&d.output_schema, "output_schema"},
      {&d.downstream_model_schema, "downstream_model_schema"},
  };
  for (const auto& [schema, name] : schemas) {
    if (!schema->is_object()) {
      return foundation::fail(
          std::string(kCapabilityInvalidSchema),
          "capability " + d.capability_id + " has an invalid " + std::string(name));
    }
  }
  return {};
}

foundation::Result<CapabilityManifest> CapabilityManifest::create(std::string version) {
  if (!is_text_field(version)) return invalid_value("manifest version");
  return CapabilityManifest(std::move(version));
}

foundation::Status CapabilityManifest::register_capability(CapabilityDescriptor descriptor) {
  if (auto ok = validate_descriptor(descriptor); !ok) return ok;
  if (descriptors_.contains(descriptor.capability_id)) {
    return foundation::fail(std::string(kCapabilityDuplicate),
                            "capability " + descriptor.capability_id + " is already registered");
  }
  std::string id = descriptor.capability_id;
  descriptors_.emplace(std::move(id), std::move(descriptor));
  return {};
}

foundation::Status CapabilityManifest::register_product_only(CapabilityDescriptor descriptor) {
  std::string id = descriptor.capability_id;
  if (auto ok = register_capability(std::move(descriptor)); !ok) return ok;
  product_only_.insert(std::move(id));
  return {};
}

std::optional<CapabilityDescriptor> CapabilityManifest::unregister(std::string_view capability_id) {
  if (const auto mark = product_only_.find(capability_id); mark != product_only_.end()) {
    product_only_.erase(mark);
  }
  const auto found = descriptors_.find(capability_id);
  if (found == descriptors_.end()) return std::nullopt;
  CapabilityDescriptor removed = std::move(found->second);
  descriptors_.erase(found);
  return removed;
}

const CapabilityDescriptor* CapabilityManifest::get(std::string_view capability_id) const {
  const auto found = descriptors_.find(capability_id);
  return found == descriptors_.end() ? nullptr : &found->second;
}

bool CapabilityManifest::is_model_selectable(std::string_view capability_id) const {
  return get(capability_id) != nullptr && !product_only_.contains(capability_id);
}

foundation::Status CapabilityManifest::validate_parity() const {
  if (descriptors_.empty()) {
    return foundation::fail(std::string(kCapabilityManifestEmpty),
                            "the active capability manifest is empty");
  }
  for (const auto& [id, descriptor] : descriptors_) {
    if (auto ok = validate_descriptor(descriptor); !ok) return ok;
  }
  return {};
}

foundation::Result<std::string> CapabilityManifest::digest() const {
  foundation::Json descriptors = foundation::Json::object();
  for (const auto& [id, descriptor] : descriptors_) {
    descriptors[id] = foundation::write_json_value(descriptor);
  }
  foundation::Json product_only = foundation::Json::array();
  for (const std::string& id : product_only_) product_only.push_back(id);
  foundation::Json canonical = foundation::Json::array();
  canonical.push_back(version_);
  canonical.push_back(std::move(descriptors));
  canonical.push_back(std::move(product_only));
  return foundation::digest_compact_json(canonical);
}

CapabilityAvailabilityRecord CapabilityManifest::availability_record(
    std::string_view capability_id, CapabilityAvailabilityState resource_resolver,
    CapabilityAvailabilityState native_executor, CapabilityAvailabilityState permission,
    CapabilityAvailabilityState provider, CapabilityAvailabilityState network,
    CapabilityAvailabilityState policy) const {
  using State = CapabilityAvailabilityState;
  using Remedy = CapabilityRemediation;
  CapabilityAvailabilityRecord record;
  record.capability_id = std::string(capability_id);
  record.manifest_registration = get(capability_id) != nullptr ? State::ready : State::unavailable;
  record.resource_resolver = resource_resolver;
  record.native_executor = native_executor;
  record.permission = permission;
  record.provider = provider;
  record.network = network;
  record.policy = policy;
  // Policy is judged before network: air-gap mode is the reason a network is refused.
  const std::tuple<State, std::string_view, Remedy> dimensions[] = {
      {record.manifest_registration, "required_capability_unavailable",
       Remedy::restart_application},
      {resource_resolver, "required_capability_resource_unavailable", Remedy::restart_application},
      {native_executor, "required_capability_executor_unavailable", Remedy::restart_application},
      {permission, "required_capability_permission_unavailable", Remedy::review_macos_permission},
      {provider, "required_capability_provider_unavailable", Remedy::connect_provider},
      {policy, "required_capability_policy_denied", Remedy::disable_air_gap},
      {network, "required_capability_network_unavailable", Remedy::check_network},
  };
  for (const auto& [state, code, remedy] : dimensions) {
    if (!is_healthy(state)) {
      record.failure_code = std::string(code);
      record.safe_remediation = remedy;
      break;
    }
  }
  return record;
}

}  // namespace vask::routing
