// The registry of capability descriptors of one running application: a manifest version, the
// descriptors ordered by capability identifier, and the identifiers a model may never select
// (product-only). Its digest binds routing records to exactly this set of descriptors.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::routing {

struct CapabilityAvailabilityRecord;
enum class CapabilityAvailabilityState;

// Error codes of manifest operations; the message is the display text.
inline constexpr std::string_view kCapabilityInvalidValue = "capability_invalid_value";
inline constexpr std::string_view kCapabilityUnsupportedSchema = "capability_unsupported_schema";
inline constexpr std::string_view kCapabilityDuplicate = "capability_duplicate";
inline constexpr std::string_view kCapabilityMissingMetadata = "capability_missing_metadata";
inline constexpr std::string_view kCapabilityInvalidSchema = "capability_invalid_schema";
inline constexpr std::string_view kCapabilityManifestEmpty = "capability_manifest_empty";

// One capability: what it does, its argument and result schemas and the components that run it.
// Written only (never read back).
struct CapabilityDescriptor {
  std::uint16_t schema_version = 1;
  std::string capability_id;
  std::string router_description;
  foundation::Json input_schema = foundation::Json::object();
  foundation::Json output_schema = foundation::Json::object();
  foundation::Json downstream_model_schema = foundation::Json::object();
  std::string native_executor_id;
  std::string resource_resolver_id;
  std::string postcondition_verifier_id;
  std::string idempotency_strategy;
  std::string receipt_renderer_id;
  std::vector<std::string> localization_keys;  // the first is the completion key
  std::vector<std::string> required_platform_permissions;
  std::vector<std::string> effect_metadata_inputs;

  friend bool operator==(const CapabilityDescriptor&, const CapabilityDescriptor&) = default;

  // The first localization key, once it obeys the key rule and is not a common key. Errors:
  // missing "localization_keys", invalid "localization key" or "completion localization key".
  foundation::Result<std::string> completion_localization_key() const;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CapabilityDescriptor;
    return closed_record(
        "CapabilityDescriptor", required(&T::schema_version, "schemaVersion"),
        required(&T::capability_id, "capabilityId"),
        required(&T::router_description, "routerDescription"),
        required(&T::input_schema, "inputSchema"), required(&T::output_schema, "outputSchema"),
        required(&T::downstream_model_schema, "downstreamModelSchema"),
        required(&T::native_executor_id, "nativeExecutorId"),
        required(&T::resource_resolver_id, "resourceResolverId"),
        required(&T::postcondition_verifier_id, "postconditionVerifierId"),
        required(&T::idempotency_strategy, "idempotencyStrategy"),
        required(&T::receipt_renderer_id, "receiptRendererId"),
        required(&T::localization_keys, "localizationKeys"),
        required(&T::required_platform_permissions, "requiredPlatformPermissions"),
        required(&T::effect_metadata_inputs, "effectMetadataInputs"));
  }
};

// Checks a descriptor's rules in a fixed order and returns the first failure.
foundation::Status validate_descriptor(const CapabilityDescriptor& descriptor);

class CapabilityManifest {
 public:
  // An empty manifest. Error kCapabilityInvalidValue ("invalid manifest version") unless the
  // version is 1 to 160 bytes without control characters.
  static foundation::Result<CapabilityManifest> create(std::string version);

  // Validates and inserts a model-selectable descriptor; an identifier already present is
  // refused (kCapabilityDuplicate) and the earlier descriptor stays. A failure changes nothing.
  foundation::Status register_capability(CapabilityDescriptor descriptor);
  // As register_capability, also marking the identifier product-only on success.
  foundation::Status register_product_only(CapabilityDescriptor descriptor);
  // Removes the descriptor and its product-only mark; gives back the removed descriptor.
  std::optional<CapabilityDescriptor> unregister(std::string_view capability_id);

  const CapabilityDescriptor* get(std::string_view capability_id) const;
  // Registered and not product-only.
  bool is_model_selectable(std::string_view capability_id) const;

  // kCapabilityManifestEmpty when nothing is registered, else the first descriptor error.
  foundation::Status validate_parity() const;

  // SHA-256 of the compact array [version, {id: descriptor, ...}, [product-only ids]] as 64
  // lower-case hex digits; independent of registration order.
  foundation::Result<std::string> digest() const;

  // The availability of one capability: registration read from this manifest, the other six
  // states as given, and the code and remedy of the first failing dimension. Never fails.
  CapabilityAvailabilityRecord availability_record(
      std::string_view capability_id, CapabilityAvailabilityState resource_resolver,
      CapabilityAvailabilityState native_executor, CapabilityAvailabilityState permission,
      CapabilityAvailabilityState provider, CapabilityAvailabilityState network,
      CapabilityAvailabilityState policy) const;

  const std::string& version() const { return version_; }
  const std::map<std::string, CapabilityDescriptor, std::less<>>& descriptors() const {
    return descriptors_;
  }
  const std::set<std::string, std::less<>>& product_only_ids() const { return product_only_; }

 private:
  explicit CapabilityManifest(std::string version) : version_(std::move(version)) {}

  std::string version_;
  std::map<std::string, CapabilityDescriptor, std::less<>> descriptors_;
  std::set<std::string, std::less<>> product_only_;
};

}  // namespace vask::routing
