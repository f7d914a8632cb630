// Tagged records: a union of records told apart by a "kind" member whose text names the variant.
// The reader here goes only as far as the tag: it checks it and hands the remaining members,
// untouched, to the reader of the chosen variant. Object form: "kind" may stand anywhere among
// the members. Array form: the tag text first, then the variant's members in declared order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/record.hpp"
#include "foundation/record_errors.hpp"

namespace vask::foundation {

inline constexpr std::string_view kTagKey = "kind";

// A tagged record split into its tag and the members of its variant: an object without "kind"
// (object form) or the elements after the first (array form).
template <class Kind>
struct TaggedRecord {
  Kind kind{};
  Json variant;
};

// Reads the tag of a tagged record. The tag must be a string equal to one of Kind's texts byte for
// byte. Errors (kJsonRecordInvalid): "missing field `kind`" for an object without it or an empty
// array; an invalid type for a tag that is not a string or a value that is neither object nor
// array; "unknown variant ..." for any other text.
template <TextEnum Kind>
Result<TaggedRecord<Kind>> read_tagged_record(const Json& json) {
  TaggedRecord<Kind> record;
  const Json* tag = nullptr;
  if (json.is_object()) {
    record.variant = Json::object();
    for (auto entry = json.begin(); entry != json.end(); ++entry) {
      if (entry.key() == kTagKey) {
        tag = &entry.value();
      } else {
        record.variant[entry.key()] = entry.value();
      }
    }
  } else if (json.is_array()) {
    record.variant = Json::array();
    if (!json.empty()) tag = &json[0];
    for (std::size_t i = 1; i < json.size(); ++i) record.variant.push_back(json[i]);
  } else {
    return record_errors::invalid_type(json, "a tagged record");
  }
  if (tag == nullptr) return record_errors::missing_field(kTagKey);
  if (!tag->is_string()) return record_errors::invalid_type(*tag, "a string");
  const std::string& text = tag->get_ref<const std::string&>();
  const std::optional<Kind> kind = find_enum<Kind>(text);
  if (!kind) return record_errors::unknown_variant(text, enum_text_list<Kind>());
  record.kind = *kind;
  return record;
}

// `members` (an object) with "kind" and `tag` put in front of them: the written form of a variant.
inline Json with_tag_first(std::string_view tag, const Json& members) {
  Json object = Json::object();
  object[std::string(kTagKey)] = std::string(tag);
  for (auto member = members.begin(); member != members.end(); ++member) {
    object[member.key()] = member.value();
  }
  return object;
}

namespace record_detail {

template <class Variant, std::size_t I = 0>
Status read_alternative(std::size_t index, const Json& members, Variant& out) {
  if constexpr (I < std::variant_size_v<Variant>) {
    if (index != I) return read_alternative<Variant, I + 1>(index, members, out);
    Result<std::variant_alternative_t<I, Variant>> read =
        read_json_value<std::variant_alternative_t<I, Variant>>(members);
    if (!read) return std::unexpected(std::move(read.error()));
    out.template emplace<I>(std::move(*read));
    return {};
  } else {
    return {};
  }
}

}  // namespace record_detail

// Reads a std::variant of records whose alternatives are, in order, the variants of Kind's values
// (Kind's table lists each value once, in declaration order). Errors: read_tagged_record's, then
// the chosen record's own. Requires: `out` is value-initialized; it is unchanged on failure.
template <TextEnum Kind, class Variant>
Status read_tagged_variant(const Json& json, Variant& out) {
  static_assert(enum_texts(Kind{}).size() == std::variant_size_v<Variant>);
  Result<TaggedRecord<Kind>> tagged = read_tagged_record<Kind>(json);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  Variant read;
  Status status = record_detail::read_alternative(static_cast<std::size_t>(tagged->kind),
                                                  tagged->variant, read);
  if (status) out = std::move(read);
  return status;
}

// The object form of a variant read by read_tagged_variant: "kind" first, then its record.
template <TextEnum Kind, class Variant>
Json write_tagged_variant(const Variant& value) {
  static constexpr auto texts = enum_text_list<Kind>();
  return std::visit(
      [&](const auto& alternative) {
        return with_tag_first(texts[value.index()], write_json_value(alternative));
      },
      value);
}

}  // namespace vask::foundation
