// The `--dump-db` (`--audit-db`) report: the sanitised database summary printed as indented JSON.
// It lives beside the process entry because it needs the store, which itself builds on launch.
#pragma once

#include <cstdio>

#include "foundation/error.hpp"
#include "platform/paths.hpp"

namespace vask::launch {

// Prints the DatabaseDiagnosticDump of the data in `paths.data_root` to `out` as JSON indented
// by two spaces, then one line break, and flushes.
// In the application data root (`in_isolated_workspace` false) a root whose database file is not a
// regular file gives the summary of no database (all counts 0, no lists), and nothing is opened
// or created: no database, no Keychain item, no folder.
// Otherwise the store is opened without an activity logger (in a workspace made for this run it is
// created there) and its sanitised summary printed.
// Errors, with nothing printed: the store's own code when it cannot be opened or summarised (a
// wrong or missing key, a file that is not this database); "output_write_failed" when `out`
// cannot be written or flushed.
foundation::Status print_database_dump(const platform::AppPaths& paths, bool in_isolated_workspace,
                                       std::FILE* out);

}  // namespace vask::launch
