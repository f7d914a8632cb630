// Reading a lite result page: which kind of page it is (the provider's own page, a confirmed
// empty result, a verification challenge, a rate limit) and its result cards, each accepted or
// counted under the reason it was rejected. The page is parsed by libxml2's HTML parser with no
// network and no entity loading, and read in time linear in its size whatever its shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "execution/web/duckduckgo/duckduckgo_settings.hpp"
#include "execution/web/provider/provider_attempt_execution.hpp"

namespace vask::execution::web::duckduckgo {

struct ParsedDocument {
  std::vector<provider::ProviderAdapterResult> accepted;
  provider::RejectedResultCounts rejected;
  std::uint64_t result_links_seen = 0;
  bool provider_identity = false;
  bool confirmed_no_results = false;
  bool verification_challenge = false;
  bool rate_limit = false;
};

// `text` split at Unicode white space and joined again with single spaces.
std::string clean_text(std::string_view text);

// The page `body` (valid UTF-8) read with at most `max_results` accepted cards. Rate-limit words
// count only on a page without accepted cards, since result snippets often mention them; the
// challenge markers always count. Throws std::bad_alloc when memory runs out, and nothing else.
ParsedDocument parse_lite_page(std::string_view body, std::uint64_t max_results,
                               const DuckDuckGoSettings& settings);

}  // namespace vask::execution::web::duckduckgo
