#include "turns/research/qualified_selection_disposition.hpp"

#include <algorithm>
#include <cstdint>

#include "turns/research/internal/json_members.hpp"
#include "turns/research/qualified_selection_authority.hpp"

namespace vask::turns::runtime {

std::expected<void, std::string_view> apply_qualified_selection_disposition_to_projection(
    foundation::Json& projection, const foundation::Json& mapping) {
  const std::string* mode = internal::string_member(projection, "selectionMode");
  if (mode == nullptr || *mode != "qualified_selection_v1") return {};
  const auto authority = qualified_selection_authority(projection, mapping);
  if (!authority) return std::unexpected(authority.error());

  const std::uint64_t requested = authority->requested_candidate_count;
  const std::uint64_t supported = authority->candidates.size();
  const bool satisfied = supported >= requested;
  projection["supportedOptionCount"] = std::min(supported, requested);
  projection["requestedCountSatisfied"] = satisfied;
  if (satisfied) {
    projection["completionStatus"] = "complete";
    projection["failureCode"] = nullptr;
    projection["researchDisposition"] = "SUPPORTED_ANSWER";
  } else {
    projection["completionStatus"] = "evidence_insufficient";
    projection["failureCode"] = supported == 0 ? "NO_SUPPORTED_OPTIONS" : "REQUESTED_COUNT_UNSATISFIED";
    projection["researchDisposition"] = "EVIDENCE_UNAVAILABLE";
  }
  return {};
}

}  // namespace vask::turns::runtime
