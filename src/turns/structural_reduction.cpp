#include "turns/structural_reduction.hpp"

#include <cstddef>
#include <set>
#include <string_view>

#include "foundation/digest.hpp"
#include "turns/internal/text_rules.hpp"

namespace vask::turns {
namespace {

constexpr std::size_t kMaxListedPaths = 32;

ContractCheck refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

}  // namespace

ContractCheck StructuralReductionV1::validate() const {
  constexpr std::string_view kEvidenceInvalid = "structural reduction evidence is invalid";
  if (schema_version != 1 || !is_capability_id(capability_id) || !foundation::is_lower_hex_digest(receipt_sha256)) {
    return refuse(kEvidenceInvalid);
  }
  const std::size_t listed = affected_schema_paths.size();
  const bool count_fits = paths_truncated ? listed < affected_path_count
                                          : listed == affected_path_count;
  if (listed == 0 || listed > kMaxListedPaths || !count_fits) return refuse(kEvidenceInvalid);
  std::set<std::string_view> seen;
  for (const std::string& path : affected_schema_paths) {
    // The same byte rule as a deliverable's schema path.
    if (!valid_schema_path(path) || !seen.insert(path).second) {
      return refuse("structural reduction schema path is invalid");
    }
  }
  return {};
}

}  // namespace vask::turns
