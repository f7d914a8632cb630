// The activity list as the store holds it today: the chat-turn activity records with the title of
// their chat, most recently updated first. The interface's activity view reads it through the
// list_activity_records command.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "activity/contracts.hpp"
#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"

namespace vask::activity::commands {

inline constexpr std::size_t kActivityListLimit = 200;

// At most 200 records ordered by updatedAtMs descending, then activityId ascending; each a
// chat_turn whose result goes to the chat. Opens its own connection and takes no lock.
// Errors: the connection's; "data_storage_failed" for a database failure or a stored state or
// failure category that is not a known name.
std::expected<std::vector<ActivityRecord>, data::NativeDataError> list_activity_records(
    const data::store::DataStore& store);

}  // namespace vask::activity::commands
