#include "lib/print_database_dump.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/record.hpp"
#include "launch/database_dump.hpp"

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
  std::error_code error;
  const bool present = std::filesystem::is_regular_file(paths.data_root / kDatabaseFileName, error);
  if (!in_isolated_workspace && !present) {
    return finish_database_dump(false, std::nullopt, false, 0, {}, {}, {}, {});
  }
  return foundation::fail("database_dump_unavailable",
                          "this build cannot open the database to summarise it");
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
