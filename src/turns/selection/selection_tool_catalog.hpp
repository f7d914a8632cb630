// The capabilities one selection call offers the content model: the catalog entries the contract
// lists, the identifiers its output schema enumerates and the set the readers accept. Untagged
// routes need the three mail and calendar entries of the host; without them the catalog is
// incomplete and the call starts the turn empty, without a model call.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

#include "explicit_tags/resolved_explicit_tags.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/selection/model_turn_start.hpp"

namespace vask::turns::selection {

struct SelectionToolCatalog {
  foundation::Json native_route_tools = foundation::Json::array();      // catalog entries
  foundation::Json public_retrieval_tools = foundation::Json::array();  // catalog entries
  foundation::Json declared_capability_list = foundation::Json::array();  // identifiers
  DeclaredCapabilitySet declared_capability_set;
};

// Entries of "document.project.query" and, for two or more documents, the two comparison
// capabilities after it; identifiers the manifest lacks are skipped.
foundation::Json project_document_route_tools(const routing::CapabilityManifest& manifest,
                                              std::size_t document_count);

// The model-selectable strings of every mod's "requiredCapabilities"; anything malformed adds
// nothing.
DeclaredCapabilitySet mod_context_capability_ids(const foundation::Json& selected_mod_context,
                                                 const routing::CapabilityManifest& manifest);

// The catalog of a turn without explicit tags, or nothing when it is incomplete. The selected mod
// context text, when given, adds the capabilities its mods require. Errors: "mod_context_invalid"
// (stage "mod_context") when that text is not JSON.
std::expected<std::optional<SelectionToolCatalog>, ChatTurnError> untagged_selection_tool_catalog(
    const routing::CapabilityManifest& manifest, std::size_t project_document_count,
    std::optional<std::string_view> selected_mod_context);

// The catalog of an explicit-tag turn: the binding's capabilities, or nothing when one of them
// (other than web.public.research) is not registered.
std::optional<SelectionToolCatalog> explicit_tag_selection_tool_catalog(
    const routing::CapabilityManifest& manifest, const explicit_tags::ResolvedExplicitTags& tags);

}  // namespace vask::turns::selection
