#include "lib/internal/print_database_dump.hpp"

#include <string>

#include "data/store/data_store.hpp"
#include "data/store/diagnostic_dump.hpp"
#include "foundation/record.hpp"
#include "launch/database_dump.hpp"
#include "lib/internal/store_opening.hpp"
#include "routing/facts/fact_set_summary.hpp"

namespace vask::launch {
namespace {

// Human-facing text only: nothing reads it back or digests it, so the library's indented form
// serves. Bytes that are not UTF-8 are replaced rather than thrown on.
std::string indented_json(const DatabaseDiagnosticDump& dump) {
  return foundation::write_json_value(dump).dump(2, ' ', false,
                                                 nlohmann::detail::error_handler_t::replace) +
         "\n";
}

foundation::Result<DatabaseDiagnosticDump> dump_database(const platform::AppPaths& paths,
                                                         bool in_isolated_workspace) {
  if (!in_isolated_workspace && !data::store::DataStore::database_exists(paths.data_root)) {
    return finish_database_dump(false, std::nullopt, false, 0, {}, {}, {}, {});
  }
  auto store = lib::open_application_store(paths, nullptr);
  if (!store) return std::unexpected(store.error());
  auto dump =
      data::store::sanitized_diagnostic_dump(*store, routing::facts::summarize_stored_fact_set);
  if (!dump) return foundation::fail(dump.error().code, dump.error().diagnostic);
  return std::move(*dump);
}

}  // namespace

foundation::Status print_database_dump(const platform::AppPaths& paths, bool in_isolated_workspace,
                                       std::FILE* out) {
  auto dump = dump_database(paths, in_isolated_workspace);
  if (!dump) return std::unexpected(dump.error());
  const std::string text = indented_json(*dump);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    return foundation::fail("output_write_failed", "the database summary could not be written");
  }
  return {};
}

}  // namespace vask::launch
