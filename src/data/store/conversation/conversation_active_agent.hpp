// Whether a chat has an active agent: one bound to the chat and not archived.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"

namespace vask::data::store {

// True when the chat is bound to an agent that is not archived. Errors: the store's.
std::expected<bool, NativeDataError> chat_session_has_active_agent(const DataStore& store,
                                                                   std::string_view session_id);

}  // namespace vask::data::store
