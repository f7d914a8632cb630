// The interface's list_activity_records command: the activity list computed on the blocking pool,
// one computation at a time in the whole process; a second caller is refused at once, never kept
// waiting.
#pragma once

#include <expected>
#include <functional>
#include <string_view>
#include <vector>

#include "activity/contracts.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "desktop/command.hpp"
#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::activity::commands {

inline constexpr std::string_view kActivityWorkerBusy = "activity_worker_busy";
inline constexpr std::string_view kActivityWorkerBusyDiagnostic =
    "activity projection is already refreshing";
inline constexpr std::string_view kActivityWorkerFailed = "activity_worker_failed";

using ActivityLister =
    std::function<std::expected<std::vector<ActivityRecord>, data::NativeDataError>(
        const data::store::DataStore&)>;

// The blocking body: runs `list` on `store` (a clone of the managed store), drops the clone, then
// clears the process-wide busy flag, also when `list` throws, and returns its result unchanged.
// Requires: the caller set the busy flag.
std::expected<std::vector<ActivityRecord>, data::NativeDataError> run_activity_list_worker(
    data::store::DataStore store, const ActivityLister& list);

// The command named list_activity_records, taking the managed DataStore "store" and listing with
// `list`. Answers the JSON array of the records, or a NativeDataError's value: the lister's
// error unchanged, "activity_worker_busy" while another listing runs, "activity_worker_failed"
// ("activity projection worker failed: <why>") when the worker threw or was dropped.
desktop::CommandDefinition list_activity_records_command(ActivityLister list);

// Adds list_activity_records listing with list_activity_records (activity_listing.hpp).
// Errors: the table's "command_exists".
foundation::Status register_activity_commands(desktop::CommandTable& commands);

}  // namespace vask::activity::commands
