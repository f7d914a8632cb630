// Opens the application's encrypted store the one way every entry point must: with the judge of
// committed turns' evidence, and the expiry passes of the stores that exist, so that each opening
// commits the staged deletions whose undo window has passed.
#pragma once

#include <memory>

#include "data/store/data_store.hpp"
#include "foundation/error.hpp"
#include "launch/activity_logger.hpp"
#include "platform/paths.hpp"

namespace vask::lib {

// Opens (creating when missing) the store of `paths.data_root` with `logger` (may be null), its
// key kept in the data root's Keychain backend, and raises the process-wide air-gap flag when the
// stored setting is on or cannot be read. Errors: the Keychain's or the store's own code.
foundation::Result<data::store::DataStore> open_application_store(
    const platform::AppPaths& paths, std::shared_ptr<launch::ActivityLogger> logger);

}  // namespace vask::lib
