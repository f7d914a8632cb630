// The citation check of an answer built from a plain web retrieval: every web link it shows must
// be the canonical URL of a source the retrieval returned. Pure.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "execution/web/retrieval/source_evidence.hpp"

namespace vask::turns::runtime {

inline constexpr std::string_view kCitationOutsideReturnedSources =
    "the web answer contains a citation outside its returned sources";

// Nothing when every web link of `answer` (inline destinations, autolinks, reference definitions
// and bare URLs, in any scheme case, as the page would show them) equals, byte for byte, the
// canonical URL of one of `sources`; an answer without links passes. Otherwise
// "the research final response contains an invalid Markdown link" for a malformed link, or
// kCitationOutsideReturnedSources.
std::optional<std::string_view> validate_plain_web_citations(
    std::string_view answer,
    std::span<const execution::web::retrieval::PublicSourceEvidence> sources);

}  // namespace vask::turns::runtime
