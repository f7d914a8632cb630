#include "launch/database_dump.hpp"

#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "platform/app_identity.hpp"

namespace vask::launch {

DatabaseDiagnosticDump finish_database_dump(bool database_present,
                                            std::optional<std::string> source_baseline,
                                            bool schema_version_known, std::uint16_t schema_version,
                                            DatabaseRecordCounts counts,
                                            std::vector<SanitizedSessionSummary> sessions,
                                            std::vector<SanitizedFactSetSummary> fact_sets,
                                            std::vector<SanitizedMutationSummary> mutations) {
  DatabaseDiagnosticDump dump;
  dump.product_version = std::string(platform::kProductVersion);
  dump.bundle_identifier = std::string(platform::kBundleIdentifier);
  dump.database_present = database_present;
  dump.source_baseline = std::move(source_baseline);
  if (schema_version_known) dump.data_schema_version = schema_version;
  dump.counts = counts;
  dump.recent_sessions = std::move(sessions);
  dump.recent_fact_sets = std::move(fact_sets);
  dump.recent_mutations = std::move(mutations);

  // `dumpDigest` is the last member, so removing it leaves the others in their order.
  foundation::Json digested = foundation::write_json_value(dump);
  digested.erase("dumpDigest");
  dump.dump_digest = foundation::digest_compact_json(digested);
  return dump;
}

}  // namespace vask::launch
