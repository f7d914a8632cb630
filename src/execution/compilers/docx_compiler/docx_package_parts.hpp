// The parts of the executive Word package around its document body: content types, package and
// document relationships, styles, bullet numbering and the document properties. Fixed texts apart
// from the body and the hyperlink targets; nothing carries a time stamp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/office_zip.hpp"

namespace vask::execution::compilers::docx_compiler {

// The relationship identifier of the n-th hyperlink target (0-based) of the document.
std::string hyperlink_relationship_id(std::size_t index);

// Every part of the package: `body` is the content of `w:body` (without the section properties),
// `hyperlink_targets` the external targets in the order of their identifiers.
foundation::office_zip::OfficeParts word_package_parts(
    std::string_view body, const std::vector<std::string>& hyperlink_targets);

}  // namespace vask::execution::compilers::docx_compiler
