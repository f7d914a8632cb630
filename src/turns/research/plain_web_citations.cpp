#include "turns/research/plain_web_citations.hpp"

#include <algorithm>

#include "turns/answers/markdown_links.hpp"

namespace vask::turns::runtime {

std::optional<std::string_view> validate_plain_web_citations(
    std::string_view answer,
    std::span<const execution::web::retrieval::PublicSourceEvidence> sources) {
  // Every address the page shows as a link is checked, not only inline links: an autolink or a
  // bare URL in capitals is just as clickable.
  const auto cited = answers::markdown_cited_http_urls(answer);
  if (!cited) return cited.error();
  for (const std::string& url : *cited) {
    const bool returned = std::ranges::any_of(
        sources, [&](const auto& source) { return source.canonical_url == url; });
    if (!returned) return kCitationOutsideReturnedSources;
  }
  return std::nullopt;
}

}  // namespace vask::turns::runtime
