#include "turns/pipeline/explicit_tag_binding.hpp"

#include <utility>

#include "explicit_tags/explicit_tag_validation.hpp"
#include "network/airgap.hpp"

namespace vask::turns::pipeline {
namespace {

std::unexpected<ChatTurnError> refused(std::string_view code) {
  return std::unexpected(
      ChatTurnError::make(code, "explicit_tag_validation", std::nullopt, kExplicitTagRefusal));
}

}  // namespace

std::expected<explicit_tags::ResolvedExplicitTags, ChatTurnError> resolve_explicit_tag_binding(
    const selection::ExplicitTagRegistryV1& registry, const routing::CapabilityManifest& manifest,
    const explicit_tags::ExplicitTagBindingV1& binding) {
  if (binding.mod_tag) {
    if (binding.schema_version != 1 || binding.registry_digest != registry.registry_digest ||
        !binding.tags.empty()) {
      return refused("turn_explicit_tag_binding_invalid");
    }
    return refused("mod_tag_unavailable");
  }
  // The session's digest differs from the built-in one only by its mod tags.
  explicit_tags::ExplicitTagBindingV1 checked = binding;
  if (checked.registry_digest == registry.registry_digest) {
    checked.registry_digest = explicit_tags::explicit_tag_registry_digest();
  }
  auto resolved = explicit_tags::validate_explicit_tag_binding(
      checked,
      [&manifest](std::string_view capability_id) {
        return manifest.is_model_selectable(capability_id);
      },
      network::airgap::air_gap_mode_active());
  if (!resolved) return refused(explicit_tags::explicit_tag_binding_error_code(resolved.error()));
  return std::move(*resolved);
}

}  // namespace vask::turns::pipeline
