#include "explicit_tags/explicit_tag_validation.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vask::explicit_tags {

std::string_view explicit_tag_binding_error_code(ExplicitTagBindingError error) {
  switch (error) {
    case ExplicitTagBindingError::schema_unsupported: return "explicit_tag_schema_unsupported";
    case ExplicitTagBindingError::source_invalid: return "explicit_tag_source_invalid";
    case ExplicitTagBindingError::registry_digest_mismatch:
      return "explicit_tag_registry_digest_mismatch";
    case ExplicitTagBindingError::count_invalid: return "explicit_tag_count_invalid";
    case ExplicitTagBindingError::duplicate: return "explicit_tag_duplicate";
    case ExplicitTagBindingError::roles_invalid: return "explicit_tag_roles_invalid";
    case ExplicitTagBindingError::composition_unsupported:
      return "explicit_tag_composition_unsupported";
    case ExplicitTagBindingError::search_contact_conflict:
      return "explicit_tag_search_contact_conflict";
    case ExplicitTagBindingError::search_blocked_air_gap:
      return "explicit_tag_search_blocked_air_gap";
    case ExplicitTagBindingError::capability_unavailable:
      return "explicit_tag_capability_unavailable";
  }
  return "explicit_tag_capability_unavailable";
}

bool is_source_tag(ExplicitTagId tag) {
  return tag == ExplicitTagId::search || tag == ExplicitTagId::contact;
}

std::expected<ResolvedExplicitTags, ExplicitTagBindingError> validate_explicit_tag_binding(
    const ExplicitTagBindingV1& binding,
    const std::function<bool(std::string_view capability_id)>& is_model_selectable,
    bool air_gap_active) {
  using enum ExplicitTagBindingError;
  if (binding.mod_tag) return std::unexpected(capability_unavailable);
  if (binding.schema_version != 1) return std::unexpected(schema_unsupported);
  if (binding.registry_digest != explicit_tag_registry_digest()) {
    return std::unexpected(registry_digest_mismatch);
  }
  if (binding.tags.empty() || binding.tags.size() > 2) return std::unexpected(count_invalid);
  std::vector<ExplicitTagId> tags = binding.tags;
  std::ranges::sort(tags);
  if (tags.size() == 2 && tags[0] == tags[1]) return std::unexpected(duplicate);
  const auto has = [&tags](ExplicitTagId tag) { return std::ranges::find(tags, tag) != tags.end(); };
  if (has(ExplicitTagId::search) && has(ExplicitTagId::contact)) {
    return std::unexpected(search_contact_conflict);
  }
  const auto sources = std::ranges::count_if(tags, is_source_tag);
  if (sources > 1 || static_cast<std::ptrdiff_t>(tags.size()) - sources > 1) {
    return std::unexpected(roles_invalid);
  }
  if (tags.size() == 2 &&
      !(has(ExplicitTagId::contact) && has(ExplicitTagId::mail)) &&
      !(has(ExplicitTagId::search) && has(ExplicitTagId::document))) {
    return std::unexpected(composition_unsupported);
  }
  if (has(ExplicitTagId::search) && air_gap_active) {
    return std::unexpected(search_blocked_air_gap);
  }
  ResolvedExplicitTags resolved;
  for (ExplicitTagId tag : tags) {
    for (std::string_view id : tag_capability_ids(tag)) {
      if (!is_model_selectable(id)) return std::unexpected(capability_unavailable);
      resolved.allowed_capability_ids.emplace(id);
    }
    (is_source_tag(tag) ? resolved.source_tag : resolved.primary_tag) = tag;
  }
  resolved.binding = binding;
  resolved.binding.tags = std::move(tags);
  return resolved;
}

}  // namespace vask::explicit_tags
