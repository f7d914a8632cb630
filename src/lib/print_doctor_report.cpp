#include "lib/internal/print_doctor_report.hpp"

#include <string>

#include "data/store/data_store.hpp"
#include "execution/diagnostics/diagnostics_report.hpp"
#include "foundation/path_redaction.hpp"
#include "lib/internal/store_opening.hpp"

namespace vask::launch {

foundation::Status print_doctor_report(const platform::AppPaths& paths, std::FILE* out) {
  execution::diagnostics::DiagnosticsSources sources;
  sources.data_root = paths.data_root;
  sources.home = foundation::process_home_folder();
  sources.database.present = data::store::DataStore::database_exists(paths.data_root);
  if (sources.database.present) {
    auto store = lib::open_application_store(paths, nullptr);
    sources.database.opened = store.has_value();
    if (!store) sources.database.error_code = store.error().code;
  }
  const std::string text = execution::diagnostics::diagnostics_report_text(
      execution::diagnostics::diagnostics_report(sources));
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    return foundation::fail("output_write_failed", "the diagnostic report could not be written");
  }
  return {};
}

}  // namespace vask::launch
