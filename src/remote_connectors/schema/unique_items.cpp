#include "remote_connectors/schema/value_comparison.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vask::remote_connectors::schema {

using foundation::Json;

namespace {

template <class T>
void append_raw(std::string& out, T scalar) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &scalar, sizeof(T));
  out.append(bytes, sizeof(T));
}

void append_text(std::string& out, std::string_view text) {
  append_raw(out, static_cast<std::uint64_t>(text.size()));
  out.append(text);
}

// Appends the equality key of `value`: a tag byte, then fixed-size or length-prefixed parts, so
// that no key is a prefix of another. The forms follow json_equal: a non-negative signed integer
// is written as the unsigned one, -0.0 as 0.0, object members sorted by key. Returns false for a
// value holding NaN or a discarded value, which json_equal finds equal to nothing.
bool append_equality_key(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out.push_back('n');
      return true;
    case Json::value_t::boolean:
      out.push_back(value.get<bool>() ? 't' : 'f');
      return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      if (value.is_number_unsigned() || value.get<std::int64_t>() >= 0) {
        out.push_back('u');
        append_raw(out, value.get<std::uint64_t>());
      } else {
        out.push_back('i');
        append_raw(out, value.get<std::int64_t>());
      }
      return true;
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      if (std::isnan(number)) return false;
      out.push_back('d');
      append_raw(out, number == 0.0 ? 0.0 : number);
      return true;
    }
    case Json::value_t::string:
      out.push_back('s');
      append_text(out, value.get_ref<const std::string&>());
      return true;
    case Json::value_t::array:
      out.push_back('a');
      append_raw(out, static_cast<std::uint64_t>(value.size()));
      return std::ranges::all_of(
          value, [&](const Json& element) { return append_equality_key(out, element); });
    case Json::value_t::object: {
      std::vector<const Json::object_t::value_type*> members;
      members.reserve(value.size());
      for (const auto& member : value.get_ref<const Json::object_t&>()) members.push_back(&member);
      std::ranges::sort(members, {},
                        [](const auto* member) { return std::string_view(member->first); });
      out.push_back('o');
      append_raw(out, static_cast<std::uint64_t>(members.size()));
      return std::ranges::all_of(members, [&](const auto* member) {
        append_text(out, member->first);
        return append_equality_key(out, member->second);
      });
    }
    case Json::value_t::binary: {
      const auto& binary = value.get_binary();
      out.push_back('b');
      out.push_back(binary.has_subtype() ? '1' : '0');
      append_raw(out, binary.subtype());
      append_text(out,
                  std::string_view(reinterpret_cast<const char*>(binary.data()), binary.size()));
      return true;
    }
    case Json::value_t::discarded:
      return false;
  }
  return false;
}

}  // namespace

bool has_duplicate_items(const Json::array_t& array) {
  std::string keys;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset and length in `keys`
  spans.reserve(array.size());
  for (const Json& element : array) {
    const std::size_t start = keys.size();
    if (append_equality_key(keys, element)) {
      spans.emplace_back(start, keys.size() - start);
    } else {
      keys.resize(start);
    }
  }
  std::vector<std::string_view> sorted;
  sorted.reserve(spans.size());
  for (const auto& [offset, length] : spans) sorted.emplace_back(keys.data() + offset, length);
  std::ranges::sort(sorted);
  return std::ranges::adjacent_find(sorted) != sorted.end();
}

}  // namespace vask::remote_connectors::schema
