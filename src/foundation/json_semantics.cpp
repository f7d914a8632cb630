#include "foundation/json_semantics.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace vask::foundation {
namespace {

// Objects up to this size are matched member by member; larger ones through a hash index.
constexpr std::size_t kIndexFrom = 16;

bool objects_equal(const Json::object_t& a, const Json::object_t& b) {
  if (a.size() != b.size()) return false;
  if (a.size() < kIndexFrom) {
    for (const auto& [key, value] : a) {
      const auto found = b.find(key);
      if (found == b.end() || !json_equal(value, found->second)) return false;
    }
    return true;
  }
  std::unordered_map<std::string_view, const Json*> index;
  index.reserve(b.size());
  for (const auto& [key, value] : b) index.emplace(key, &value);
  for (const auto& [key, value] : a) {
    const auto found = index.find(key);
    if (found == index.end() || !json_equal(value, *found->second)) return false;
  }
  return true;
}

bool integers_equal(const Json& a, const Json& b) {
  if (a.is_number_unsigned() && b.is_number_unsigned()) {
    return a.get<Json::number_unsigned_t>() == b.get<Json::number_unsigned_t>();
  }
  if (a.is_number_unsigned() || b.is_number_unsigned()) {
    const Json& unsigned_side = a.is_number_unsigned() ? a : b;
    const Json& signed_side = a.is_number_unsigned() ? b : a;
    const auto s = signed_side.get<Json::number_integer_t>();
    return s >= 0 &&
           static_cast<Json::number_unsigned_t>(s) == unsigned_side.get<Json::number_unsigned_t>();
  }
  return a.get<Json::number_integer_t>() == b.get<Json::number_integer_t>();
}

}  // namespace

bool json_equal(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer()) return integers_equal(a, b);  // signed or unsigned
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::null:
      return true;
    case Json::value_t::boolean:
      return a.get<bool>() == b.get<bool>();
    case Json::value_t::number_float:
      return a.get<Json::number_float_t>() == b.get<Json::number_float_t>();
    case Json::value_t::string:
      return a.get_ref<const Json::string_t&>() == b.get_ref<const Json::string_t&>();
    case Json::value_t::array: {
      const auto& x = a.get_ref<const Json::array_t&>();
      const auto& y = b.get_ref<const Json::array_t&>();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!json_equal(x[i], y[i])) return false;
      }
      return true;
    }
    case Json::value_t::object:
      return objects_equal(a.get_ref<const Json::object_t&>(), b.get_ref<const Json::object_t&>());
    case Json::value_t::binary:
      return a.get_binary() == b.get_binary();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::discarded:
      return false;
  }
  return false;
}

bool json_swap_remove(Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto& members = static_cast<Json::object_t::Container&>(*object.get_ptr<Json::object_t*>());
  std::size_t i = 0;
  while (i < members.size() && members[i].first != key) ++i;
  if (i == members.size()) return false;
  const std::size_t last = members.size() - 1;
  if (i != last) {
    // Keys are const inside the vector, so the slot is rebuilt rather than assigned. The copy of
    // the last key, the only step that can throw, comes before anything changes.
    std::string last_key = members[last].first;
    Json last_value = std::move(members[last].second);
    std::destroy_at(&members[i]);
    std::construct_at(&members[i], std::move(last_key), std::move(last_value));
  }
  members.pop_back();
  return true;
}

}  // namespace vask::foundation
