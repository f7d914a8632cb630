#include "routing/internal/value_rules.hpp"

#include <cstddef>
#include <utility>

#include "foundation/record_errors.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::routing {
namespace {

// Byte length of the UTF-8 unit that starts with `lead`; invalid leads count as one byte.
std::size_t unit_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

namespace {

// Calls `visit(offset, length, is_white_space)` for each character of `text`.
template <class Visit>
void for_each_character(std::string_view text, Visit&& visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = unit_length(static_cast<unsigned char>(text[i]));
    if (i + length > text.size()) length = 1;
    visit(i, length, foundation::trim_white_space(text.substr(i, length)).empty());
    i += length;
  }
}

}  // namespace

bool has_white_space(std::string_view text) {
  bool found = false;
  for_each_character(text, [&](std::size_t, std::size_t, bool white) { found = found || white; });
  return found;
}

bool is_blank(std::string_view text) { return foundation::trim_white_space(text).empty(); }

bool is_snapshot_machine_value(std::string_view text) {
  return text.size() <= 160 && !is_blank(text) && !has_control_character(text);
}

bool is_machine_value(std::string_view text) {
  return !text.empty() && text.size() <= 256 && !has_white_space(text) &&
         !has_control_character(text);
}

bool is_canonical_string_list(const std::vector<std::string>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& entry = list[i];
    if (is_blank(entry) || entry.size() > 256 || has_control_character(entry)) return false;
    if (i > 0 && !(list[i - 1] < entry)) return false;
  }
  return true;
}

foundation::Json bool_map_json(const std::map<std::string, bool>& map) {
  foundation::Json object = foundation::Json::object();
  for (const auto& [key, value] : map) object[key] = value;
  return object;
}

foundation::Result<std::map<std::string, bool>> read_bool_map(const foundation::Json& json) {
  if (!json.is_object()) return foundation::record_errors::invalid_type(json, "a map");
  std::map<std::string, bool> map;
  for (auto member = json.begin(); member != json.end(); ++member) {
    if (!member.value().is_boolean()) {
      return foundation::record_errors::invalid_type(member.value(), "a boolean");
    }
    map[member.key()] = member.value().get<bool>();
  }
  return map;
}

foundation::Json insert_member_after(const foundation::Json& object, std::string_view after,
                                     std::string_view key, foundation::Json member) {
  foundation::Json result = foundation::Json::object();
  bool inserted = false;
  for (auto it = object.begin(); it != object.end(); ++it) {
    result[it.key()] = it.value();
    if (!inserted && it.key() == after) {
      result[std::string(key)] = member;
      inserted = true;
    }
  }
  if (!inserted) result[std::string(key)] = std::move(member);
  return result;
}

}  // namespace vask::routing
