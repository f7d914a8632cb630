#include "turns/research/research_enrichment_identity.hpp"

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::runtime {

std::expected<std::string, std::string_view> stable_research_enrichment_identity(
    std::string_view prefix, std::string_view plan_id, std::string_view domain,
    const foundation::Json& payload, std::set<std::string, std::less<>>& taken,
    std::string_view mismatch_code) {
  foundation::Json identity = foundation::Json::object();
  identity["contract"] = "vask.research_candidate_enrichment.v2";
  identity["plan"] = plan_id;
  identity["domain"] = domain;
  identity["payload"] = payload;
  std::string id(prefix);
  id += foundation::sha256_hex(foundation::write_compact_json(identity));
  if (!taken.insert(id).second) return std::unexpected(mismatch_code);
  return id;
}

}  // namespace vask::turns::runtime
