// The activity list of chat turns and workflow runs: newest first, at most 200, derived at read
// time. Every completed entry that can be shown has its evidence verified again and shows as
// recovery_required, without receipts or digest, when that fails. Nothing is written.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "activity/contracts.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store::workflow_store {

inline constexpr std::size_t kActivityListLimit = 200;

// The chat entries of list_chat_activity_records and one entry per workflow run, ordered by
// updatedAtMs descending, ties by activityId, the first 200 kept. Only runs that can enter the
// first 200 are read past their order and verified. Errors: "data_storage_failed" (a database
// failure or a row that does not map); evidence failures only change an entry's state.
std::expected<std::vector<activity::ActivityRecord>, NativeDataError> list_activity_records(
    const DataStore& store);

}  // namespace vask::data::store::workflow_store
