#include "turns/tool_proposals/internal/json_building.hpp"

#include <string>

namespace vask::turns::tool_proposals {

using foundation::Json;

Json json_object(std::initializer_list<JsonMember> members) {
  Json object = Json::object();
  for (const auto& [key, value] : members) object[std::string(key)] = value;
  return object;
}

Json json_texts(std::initializer_list<std::string_view> texts) {
  Json array = Json::array();
  for (std::string_view text : texts) array.push_back(std::string(text));
  return array;
}

}  // namespace vask::turns::tool_proposals
