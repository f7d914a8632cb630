// The evidence identity of one public search result as a compact selection cites it.
#pragma once

#include <string>
#include <string_view>

namespace vask::execution::web::observations {

// "evidence_" followed by the SHA-256 hex of "vask.public_result_evidence.v1", NUL, the provider's
// result id, NUL and the verified source's text digest.
std::string compact_public_evidence_id(std::string_view result_id, std::string_view text_digest);

}  // namespace vask::execution::web::observations
