#include "turns/research/comparison_alignment_projection.hpp"

#include <string>

#include "turns/research/internal/json_members.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;
using internal::member;
using internal::string_member;

const std::string* display_name(const Json& cell, const Json& documents) {
  if (!documents.is_array()) return nullptr;
  const std::string* wanted = string_member(cell, "documentId");
  for (const Json& document : documents) {
    const std::string* id = string_member(document, "documentId");
    const bool matches = wanted == nullptr ? id == nullptr : id != nullptr && *id == *wanted;
    if (matches) return string_member(document, "displayName");
  }
  return nullptr;
}

Json fragment_texts(const Json& cell, std::string_view kind) {
  Json texts = Json::array();
  const Json* fragments = internal::array_member(cell, "fragments");
  if (fragments == nullptr) return texts;
  for (const Json& fragment : *fragments) {
    const std::string* fragment_kind = string_member(fragment, "kind");
    const Json* text = member(fragment, "text");
    if (fragment_kind != nullptr && *fragment_kind == kind && text != nullptr) {
      texts.push_back(*text);
    }
  }
  return texts;
}

}  // namespace

Json comparison_alignment_projection(const Json& alignment, const Json& documents,
                                     bool content_included) {
  Json cells = Json::array();
  if (const Json* source_cells = internal::array_member(alignment, "cells")) {
    for (std::size_t index = 0; index < source_cells->size(); ++index) {
      const Json& cell = (*source_cells)[index];
      const std::string* name = display_name(cell, documents);
      const std::string* section = string_member(cell, "sectionTitle");
      Json label = nullptr;
      if (name != nullptr) label = section != nullptr ? *name + " - " + *section : *name;
      Json projected = Json::object();
      projected["documentIndex"] = static_cast<std::uint64_t>(index);
      projected["documentDisplayName"] = name != nullptr ? Json(*name) : Json(nullptr);
      projected["sourceLabel"] = std::move(label);
      projected["changeKind"] = internal::member_or_null(cell, "changeKind");
      projected["removedText"] = fragment_texts(cell, "removed");
      projected["addedText"] = fragment_texts(cell, "added");
      if (content_included) projected["content"] = internal::member_or_null(cell, "content");
      cells.push_back(std::move(projected));
    }
  }
  Json projection = Json::object();
  projection["citationId"] = internal::member_or_null(alignment, "alignmentId");
  projection["title"] = internal::member_or_null(alignment, "title");
  projection["contentIncluded"] = content_included;
  projection["cells"] = std::move(cells);
  return projection;
}

}  // namespace vask::turns::runtime
