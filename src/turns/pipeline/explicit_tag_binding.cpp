#include "turns/pipeline/explicit_tag_binding.hpp"

#include <algorithm>
#include <utility>

#include "explicit_tags/explicit_tag_validation.hpp"
#include "network/airgap.hpp"

namespace vask::turns::pipeline {
namespace {

std::unexpected<ChatTurnError> refused(std::string_view code) {
  return std::unexpected(
      ChatTurnError::make(code, "explicit_tag_validation", std::nullopt, kExplicitTagRefusal));
}

bool contains(std::span<const std::string> ids, std::string_view id) {
  return std::ranges::find(ids, id) != ids.end();
}

std::optional<std::string> first_available_candidate(
    std::optional<explicit_tags::ExplicitTagId> tag, std::span<const std::string> available) {
  if (!tag) return std::nullopt;
  for (std::string_view id : explicit_tags::tag_capability_ids(*tag)) {
    if (contains(available, id)) return std::string(id);
  }
  return std::nullopt;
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

std::vector<std::string> tag_capability_list(const explicit_tags::ResolvedExplicitTags& tags,
                                             std::span<const std::string> available) {
  std::vector<std::string> list;
  if (tags.mod_id) {
    for (const std::string& id : available) {
      if (tags.allowed_capability_ids.contains(id)) list.push_back(id);
    }
    return list;
  }
  for (const auto& tag : {tags.source_tag, tags.primary_tag}) {
    if (auto id = first_available_candidate(tag, available)) list.push_back(std::move(*id));
  }
  return list;
}

std::optional<std::string> primary_tag_capability(const explicit_tags::ResolvedExplicitTags& tags,
                                                  std::span<const std::string> available) {
  if (tags.mod_id) {
    for (const std::string& id : available) {
      if (tags.allowed_capability_ids.contains(id)) return id;
    }
    return std::nullopt;
  }
  return first_available_candidate(tags.source_tag ? tags.source_tag : tags.primary_tag,
                                   available);
}

}  // namespace vask::turns::pipeline
