#include "turns/runtime/conversation_cache_session.hpp"

#include "data/store/profile/profile_store.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/data_error.hpp"

namespace vask::turns::runtime {

std::expected<std::string, ChatTurnError> conversation_cache_session(
    const data::store::DataStore& store, std::string_view session_id) {
  auto profile = data::store::get_profile_settings(store);
  if (!profile) return std::unexpected(data_error(profile.error(), "load", std::nullopt));
  foundation::Json scope_input = foundation::Json::array();
  scope_input.push_back(foundation::write_json_value(*profile));
  scope_input.push_back(nullptr);
  return std::string(session_id) + ":" +
         foundation::sha256_hex(foundation::write_compact_json(scope_input));
}

}  // namespace vask::turns::runtime
