// The `vask doctor` report: the installation's diagnostic report printed as indented JSON. It
// lives beside the process entry because opening the store takes the application's opening.
#pragma once

#include <cstdio>

#include "foundation/error.hpp"
#include "platform/paths.hpp"

namespace vask::launch {

// Prints execution::diagnostics::diagnostics_report of `paths.data_root` to `out`, then flushes.
// The database is opened, without an activity logger, only when its file exists; an opening
// that fails is reported in the report, never as an error. Nothing else is created or changed.
// Error "output_write_failed" when `out` cannot be written or flushed.
foundation::Status print_doctor_report(const platform::AppPaths& paths, std::FILE* out);

}  // namespace vask::launch
