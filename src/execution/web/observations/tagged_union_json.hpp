// The JSON form of a union of records told apart by one tag member ("internally tagged"): an
// object holding the tag, whose text names the alternative, beside that alternative's own members.
// The writer puts the tag first; the reader takes it at any position, and also reads a JSON array
// holding the tag text followed by the alternative's members in declared order.
//
// A union type U provides:
//   std::variant<A...> alternative;
//   static constexpr std::string_view tag_key;     // "kind", "type"
//   static constexpr std::string_view union_name;  // named in type errors
// and every A is a closed record (foundation/record.hpp) with `static constexpr std::string_view
// tag`. To make U a member type of other records, its header specializes
// foundation::record_detail::read_into and write_from with the two functions below.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_errors.hpp"
#include "foundation/record_scalars.hpp"

namespace vask::execution::web::observations {

template <class U>
concept TaggedUnion = requires(const U& value) {
  { U::tag_key } -> std::convertible_to<std::string_view>;
  { U::union_name } -> std::convertible_to<std::string_view>;
  value.alternative;
};

namespace tagged_union_detail {

template <class Variant>
struct AlternativeTags;

template <class... A>
struct AlternativeTags<std::variant<A...>> {
  static constexpr std::array<std::string_view, sizeof...(A)> list{A::tag...};
};

// Reads `members` as the alternative at `index` into `out`.
template <class Variant, std::size_t I = 0>
foundation::Status read_alternative(std::size_t index, const foundation::Json& members,
                                    Variant& out) {
  if constexpr (I < std::variant_size_v<Variant>) {
    if (index != I) return read_alternative<Variant, I + 1>(index, members, out);
    using Alternative = std::variant_alternative_t<I, Variant>;
    auto read = foundation::read_json_value<Alternative>(members);
    if (!read) return std::unexpected(std::move(read.error()));
    out.template emplace<I>(std::move(*read));
    return {};
  } else {
    return {};
  }
}

}  // namespace tagged_union_detail

// Reads `json` into `out`. Fails with the record reader's errors: a missing tag, a tag that is
// not a string or names no alternative, and any member the alternative refuses. Requires: `out`
// is value-initialized; on failure it is left unchanged.
template <TaggedUnion U>
foundation::Status read_tagged_union(const foundation::Json& json, U& out) {
  using Variant = decltype(out.alternative);
  constexpr auto& tags = tagged_union_detail::AlternativeTags<Variant>::list;
  const foundation::Json* tag = nullptr;
  foundation::Json members;
  if (json.is_object()) {
    const auto found = json.find(std::string(U::tag_key));
    if (found == json.end()) return foundation::record_errors::missing_field(U::tag_key);
    tag = &*found;
    members = foundation::Json::object();
    for (auto member = json.begin(); member != json.end(); ++member) {
      if (member.key() != U::tag_key) members[member.key()] = member.value();
    }
  } else if (json.is_array() && !json.empty()) {
    tag = &json.front();
    members = foundation::Json(json.begin() + 1, json.end());
  } else {
    return foundation::record_errors::invalid_type(
        json, std::string("internally tagged enum ") + std::string(U::union_name));
  }

  const auto text = foundation::record_scalars::read_string(*tag);
  if (!text) return std::unexpected(text.error());
  std::size_t index = 0;
  while (index < tags.size() && tags[index] != *text) ++index;
  if (index == tags.size()) return foundation::record_errors::unknown_variant(*text, tags);

  Variant read;
  foundation::Status status = tagged_union_detail::read_alternative(index, members, read);
  if (status) out.alternative = std::move(read);
  return status;
}

// The object form of `value`: the tag first, then the alternative's members in declared order.
template <TaggedUnion U>
foundation::Json write_tagged_union(const U& value) {
  return std::visit(
      [](const auto& alternative) {
        foundation::Json object = foundation::Json::object();
        object[std::string(U::tag_key)] = std::string(alternative.tag);
        const foundation::Json members = foundation::write_json_value(alternative);
        for (auto member = members.begin(); member != members.end(); ++member) {
          object[member.key()] = member.value();
        }
        return object;
      },
      value.alternative);
}

}  // namespace vask::execution::web::observations
