// The check of a turn's registry-tag binding: one tag of any kind, or "contact" with "mail", or
// "search" with "document", made against this build's registry, with every capability the tags
// stand for selectable by the model.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "explicit_tags/explicit_tags.hpp"
#include "explicit_tags/resolved_explicit_tags.hpp"

namespace vask::explicit_tags {

// Why a binding is refused, in the order of the codes.
enum class ExplicitTagBindingError : std::uint8_t {
  schema_unsupported,
  source_invalid,
  registry_digest_mismatch,
  count_invalid,
  duplicate,
  roles_invalid,
  composition_unsupported,
  search_contact_conflict,
  search_blocked_air_gap,
  capability_unavailable,
};

// The error's stable code, e.g. "explicit_tag_duplicate".
std::string_view explicit_tag_binding_error_code(ExplicitTagBindingError error);

// Whether the tag names where evidence comes from ("search", "contact") rather than the action.
bool is_source_tag(ExplicitTagId tag);

// Checks, in order, returning the first failure: a mod tag (capability_unavailable), the schema
// version, the registry digest (byte for byte), one or two tags, no duplicate, not "search" with
// "contact", at most one action and one source tag, the two admitted pairs, "search" while air
// gap is on, and every capability of the tags selectable. The result holds the tags in id order,
// the action tag, the source tag and the capability set.
std::expected<ResolvedExplicitTags, ExplicitTagBindingError> validate_explicit_tag_binding(
    const ExplicitTagBindingV1& binding,
    const std::function<bool(std::string_view capability_id)>& is_model_selectable,
    bool air_gap_active);

}  // namespace vask::explicit_tags
