// Records declared once: a struct plus one field list, from which the JSON reader and writer
// follow. The field list is a static member function `json_record()` of the struct:
//
//   struct Greeting {
//     std::string text;
//     std::optional<std::string> author;
//     bool loud = false;
//
//     static constexpr auto json_record() {
//       using namespace foundation::record_fields;
//       using T = Greeting;
//       return closed_record("Greeting",
//                            required(&T::text, "text"),
//                            optional(&T::author, "author"),
//                            defaulted(&T::loud, "loud"));
//     }
//   };
//
// Fields that several records share are declared once, as a field group of a struct the records
// derive from, and spliced into each field list where their keys belong; a group's fields behave
// exactly as if they were written out in its place:
//
//   struct Stamp {
//     std::int64_t at_ms = 0;
//
//     static constexpr auto json_fields() {
//       using namespace foundation::record_fields;
//       return field_group(required(&Stamp::at_ms, "atMs"));
//     }
//   };
//
//   struct Note : Stamp {
//     std::string text;
//
//     static constexpr auto json_record() {
//       using namespace foundation::record_fields;
//       return open_record("Note", required(&Note::text, "text"), Stamp::json_fields());
//     }
//   };
//
// Declaration order is the write order, the position order of the array form and the order in
// which errors list the keys. Reading rules for a member:
//   required   must be present; null only where the member's type accepts it (std::optional, Json).
//   optional   (std::optional members) absent or null both read as not given.
//   defaulted  absent keeps the struct's default member value; null only where the type accepts it.
// An object may give its members in any order; an open record ignores keys it does not declare,
// a closed one refuses them. A JSON array of the member values in declared order is also read: a
// defaulted member, or an optional one marked position_may_be_missing(), may be left off its end.
// Members write `null` when absent unless marked omit_when_absent() or omit_when_empty(); a member
// marked never_written() is read but left out of the written object. A member marked
// also_read_as("otherKey") is read under either key and written under its own; the two spellings
// name one member, so an object that gives both is refused as a duplicate field.
//
// Field types: bool, std::string, integers (range-checked; a number with a fraction or exponent
// is refused), double, Json (any value), TextEnum enumerations (record_enum.hpp), std::optional
// and std::vector of these, std::map from std::string to these (a JSON object, written in the
// map's ascending byte order of keys), and other records. Errors have code kJsonRecordInvalid
// (record_errors.hpp); errors of nested values pass up unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/record_errors.hpp"
#include "foundation/record_scalars.hpp"

namespace vask::foundation {

enum class FieldRule { required, optional, defaulted };
enum class WriteMode { always, omit_when_absent, omit_when_empty, never };
enum class UnknownKeys { ignore, refuse };

namespace record_detail {

template <class M>
inline constexpr bool is_optional = false;
template <class M>
inline constexpr bool is_optional<std::optional<M>> = true;

template <class M>
inline constexpr bool is_vector = false;
template <class M>
inline constexpr bool is_vector<std::vector<M>> = true;

template <class M>
inline constexpr bool is_string_map = false;
template <class M>
inline constexpr bool is_string_map<std::map<std::string, M>> = true;

template <class M>
inline constexpr bool unsupported_type = false;

}  // namespace record_detail

// One member of a record: where it lives, its key and how it is read and written.
template <class T, class M>
struct RecordField {
  M T::*member;
  std::string_view key;
  FieldRule rule;
  bool may_be_missing_in_array;
  WriteMode write_mode;
  std::string_view alternative_key{};  // a second spelling the reader accepts; empty when none

  // Lets a positional array end before this member. Requires: the member is optional.
  constexpr RecordField position_may_be_missing() const {
    RecordField copy = *this;
    copy.may_be_missing_in_array = true;
    return copy;
  }

  // Leaves the key out of the written object when the member holds no value.
  constexpr RecordField omit_when_absent() const
    requires record_detail::is_optional<M>
  {
    RecordField copy = *this;
    copy.write_mode = WriteMode::omit_when_absent;
    return copy;
  }

  // Reads the member but never writes it (an input-only key, such as a path that must not leave
  // the process in a record's written form).
  constexpr RecordField never_written() const {
    RecordField copy = *this;
    copy.write_mode = WriteMode::never;
    return copy;
  }

  // Reads the member under `key` as well as under its own key (a second spelling of one member).
  constexpr RecordField also_read_as(std::string_view key) const {
    RecordField copy = *this;
    copy.alternative_key = key;
    return copy;
  }

  // Leaves the key out of the written object when the member is empty.
  constexpr RecordField omit_when_empty() const
    requires requires(const M& value) { value.empty(); }
  {
    RecordField copy = *this;
    copy.write_mode = WriteMode::omit_when_empty;
    return copy;
  }
};

// Fields of a struct declared once for every record that derives from it.
template <class... Fields>
struct FieldGroup {
  std::tuple<Fields...> fields;
};

// `Fields` is the std::tuple of every field, groups spliced in.
template <class Fields>
struct RecordLayout {
  std::string_view name;  // as in "struct <name>" of error messages
  UnknownKeys unknown_keys;
  Fields fields;
};

namespace record_detail {

template <class T, class M>
constexpr std::tuple<RecordField<T, M>> as_fields(const RecordField<T, M>& field) {
  return {field};
}

template <class... Fields>
constexpr std::tuple<Fields...> as_fields(const FieldGroup<Fields...>& group) {
  return group.fields;
}

template <class... Parts>
constexpr auto record_layout(std::string_view name, UnknownKeys unknown_keys,
                             const Parts&... parts) {
  auto fields = std::tuple_cat(as_fields(parts)...);
  return RecordLayout<decltype(fields)>{name, unknown_keys, fields};
}

}  // namespace record_detail

// The vocabulary of field lists, meant for `using namespace` inside json_record().
namespace record_fields {

template <class T, class M>
constexpr RecordField<T, M> required(M T::*member, std::string_view key) {
  return {member, key, FieldRule::required, false, WriteMode::always};
}

template <class T, class M>
  requires record_detail::is_optional<M>
constexpr RecordField<T, M> optional(M T::*member, std::string_view key) {
  return {member, key, FieldRule::optional, false, WriteMode::always};
}

template <class T, class M>
constexpr RecordField<T, M> defaulted(M T::*member, std::string_view key) {
  return {member, key, FieldRule::defaulted, true, WriteMode::always};
}

// Fields of a struct `T`, for the field lists of records that derive from `T`.
template <class T, class... M>
constexpr FieldGroup<RecordField<T, M>...> field_group(RecordField<T, M>... fields) {
  return {{fields...}};
}

// A record whose reader ignores keys it does not declare. `parts` are fields and field groups.
template <class... Parts>
constexpr auto open_record(std::string_view name, Parts... parts) {
  return record_detail::record_layout(name, UnknownKeys::ignore, parts...);
}

// A record whose reader refuses keys it does not declare. `parts` are fields and field groups.
template <class... Parts>
constexpr auto closed_record(std::string_view name, Parts... parts) {
  return record_detail::record_layout(name, UnknownKeys::refuse, parts...);
}

}  // namespace record_fields

// A struct with a field list. Records must be default-constructible.
template <class T>
concept JsonRecord = requires { T::json_record(); };

namespace record_detail {

template <class M>
Status read_into(const Json& json, M& out);
template <class M>
Json write_from(const M& value);

template <class M, class V>
Status store(Result<V> result, M& out) {
  if (!result) return std::unexpected(std::move(result.error()));
  out = static_cast<M>(std::move(*result));
  return {};
}

template <std::integral M>
constexpr std::string_view integer_type_name() {
  constexpr bool is_signed = std::is_signed_v<M>;
  switch (sizeof(M)) {
    case 1: return is_signed ? "i8" : "u8";
    case 2: return is_signed ? "i16" : "u16";
    case 4: return is_signed ? "i32" : "u32";
    default: return is_signed ? "i64" : "u64";
  }
}

template <class Fields>
constexpr auto field_keys(const Fields& fields) {
  return std::apply(
      [](const auto&... field) {
        return std::array<std::string_view, sizeof...(field)>{field.key...};
      },
      fields);
}

// Calls `visit(index, field)` for each field in order until one fails.
template <class Fields, class Visit>
Status for_each_field(const Fields& fields, Visit&& visit) {
  Status status;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    // The fold stops at the first failed visit; `status` keeps its error.
    static_cast<void>(((status = visit(I, std::get<I>(fields)), status.has_value()) && ...));
  }(std::make_index_sequence<std::tuple_size_v<Fields>>{});
  return status;
}

// Calls `visit(field)` for the field at `index`.
template <class Fields, class Visit>
Status visit_field(const Fields& fields, std::size_t index, Visit&& visit) {
  return for_each_field(fields, [&](std::size_t i, const auto& field) -> Status {
    return i == index ? visit(field) : Status{};
  });
}

// Gives a member that did not occur its absent value. `record` is an S or derives from one.
template <class S, class M, class T>
Status settle_absent(const RecordField<S, M>& field, T& record) {
  switch (field.rule) {
    case FieldRule::required:
      return record_errors::missing_field(field.key);
    case FieldRule::optional:
      if constexpr (is_optional<M>) record.*field.member = std::nullopt;
      return {};
    case FieldRule::defaulted:
      return {};
  }
  return {};
}

template <class Fields>
constexpr auto alternative_keys(const Fields& fields) {
  return std::apply(
      [](const auto&... field) {
        return std::array<std::string_view, sizeof...(field)>{field.alternative_key...};
      },
      fields);
}

template <class T, class Layout>
Status read_object(const Layout& layout, const Json& json, T& record) {
  static constexpr auto keys = field_keys(T::json_record().fields);
  static constexpr auto alternatives = alternative_keys(T::json_record().fields);
  std::array<bool, keys.size()> seen{};
  for (auto member = json.begin(); member != json.end(); ++member) {
    std::size_t index = 0;
    while (index < keys.size() && keys[index] != member.key() &&
           (alternatives[index].empty() || alternatives[index] != member.key())) {
      ++index;
    }
    if (index == keys.size()) {
      if (layout.unknown_keys == UnknownKeys::refuse) {
        return record_errors::unknown_field(member.key(), keys);
      }
      continue;
    }
    // The strict reader refuses a key given twice; two spellings of one member reach here.
    if (seen[index]) return record_errors::duplicate_field(keys[index]);
    seen[index] = true;
    Status read = visit_field(layout.fields, index, [&](const auto& field) {
      return read_into(member.value(), record.*field.member);
    });
    if (!read) return read;
  }
  return for_each_field(layout.fields, [&](std::size_t index, const auto& field) -> Status {
    return seen[index] ? Status{} : settle_absent(field, record);
  });
}

template <class T, class Layout>
Status read_array(const Layout& layout, const Json& json, T& record) {
  constexpr std::size_t field_count = std::tuple_size_v<decltype(layout.fields)>;
  const std::size_t length = json.size();
  Status read = for_each_field(layout.fields, [&](std::size_t index, const auto& field) -> Status {
    if (index < length) return read_into(json[index], record.*field.member);
    if (!field.may_be_missing_in_array) {
      return record_errors::array_too_short(length, layout.name, field_count);
    }
    return settle_absent(field, record);
  });
  if (!read) return read;
  if (length > field_count) return record_errors::array_too_long(length);
  return {};
}

// Requires: `record` is value-initialized.
template <JsonRecord T>
Status read_record(const Json& json, T& record) {
  static constexpr auto layout = T::json_record();
  if (json.is_object()) return read_object(layout, json, record);
  if (json.is_array()) return read_array(layout, json, record);
  return record_errors::not_a_record(json, layout.name);
}

// Requires: `out` is value-initialized.
template <class M>
Status read_into(const Json& json, M& out) {
  if constexpr (std::is_same_v<M, bool>) {
    return store(record_scalars::read_bool(json), out);
  } else if constexpr (std::is_same_v<M, std::string>) {
    return store(record_scalars::read_string(json), out);
  } else if constexpr (std::is_integral_v<M> && std::is_signed_v<M>) {
    return store(record_scalars::read_signed(json, std::numeric_limits<M>::min(),
                                             std::numeric_limits<M>::max(),
                                             integer_type_name<M>()),
                 out);
  } else if constexpr (std::is_integral_v<M>) {
    return store(record_scalars::read_unsigned(json, std::numeric_limits<M>::max(),
                                               integer_type_name<M>()),
                 out);
  } else if constexpr (std::is_same_v<M, double>) {
    return store(record_scalars::read_double(json), out);
  } else if constexpr (std::is_same_v<M, Json>) {
    out = json;
    return {};
  } else if constexpr (TextEnum<M>) {
    static constexpr auto table = enum_texts(M{});
    static constexpr auto texts = enum_text_list<M>();
    const Result<std::size_t> index = record_scalars::read_variant(json, texts);
    if (!index) return std::unexpected(index.error());
    out = table[*index].value;
    return {};
  } else if constexpr (is_optional<M>) {
    if (json.is_null()) {
      out.reset();
      return {};
    }
    typename M::value_type value{};
    Status read = read_into(json, value);
    if (read) out = std::move(value);
    return read;
  } else if constexpr (is_vector<M>) {
    if (!json.is_array()) return record_errors::invalid_type(json, "a sequence");
    M items;
    items.reserve(json.size());
    for (const Json& element : json) {
      typename M::value_type item{};
      Status read = read_into(element, item);
      if (!read) return read;
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
  } else if constexpr (is_string_map<M>) {
    if (!json.is_object()) return record_errors::invalid_type(json, "a map");
    M entries;
    for (auto member = json.begin(); member != json.end(); ++member) {
      typename M::mapped_type value{};
      Status read = read_into(member.value(), value);
      if (!read) return read;
      entries.emplace(member.key(), std::move(value));
    }
    out = std::move(entries);
    return {};
  } else if constexpr (JsonRecord<M>) {
    return read_record(json, out);
  } else {
    static_assert(unsupported_type<M>, "this type cannot be a record field");
  }
}

// Requires: `record` is an S or derives from one.
template <class S, class M, class T>
void write_member(const RecordField<S, M>& field, const T& record, Json& object) {
  if (field.write_mode == WriteMode::never) return;
  const M& value = record.*field.member;
  if constexpr (is_optional<M>) {
    if (field.write_mode == WriteMode::omit_when_absent && !value) return;
  }
  if constexpr (requires { value.empty(); }) {
    if (field.write_mode == WriteMode::omit_when_empty && value.empty()) return;
  }
  object[std::string(field.key)] = write_from(value);
}

template <class M>
Json write_from(const M& value) {
  if constexpr (std::is_same_v<M, bool> || std::is_same_v<M, std::string> ||
                std::is_integral_v<M> || std::is_same_v<M, double> || std::is_same_v<M, Json>) {
    return Json(value);
  } else if constexpr (TextEnum<M>) {
    return Json(std::string(enum_text(value)));
  } else if constexpr (is_optional<M>) {
    return value ? write_from(*value) : Json(nullptr);
  } else if constexpr (is_vector<M>) {
    Json items = Json::array();
    for (const auto& item : value) items.push_back(write_from(item));
    return items;
  } else if constexpr (is_string_map<M>) {
    Json object = Json::object();
    for (const auto& [key, item] : value) object[key] = write_from(item);
    return object;
  } else if constexpr (JsonRecord<M>) {
    static constexpr auto layout = M::json_record();
    Json object = Json::object();
    std::apply([&](const auto&... field) { (write_member(field, value, object), ...); },
               layout.fields);
    return object;
  } else {
    static_assert(unsupported_type<M>, "this type cannot be a record field");
  }
}

}  // namespace record_detail

// Reads a record (or any value a record field may hold) from an already parsed JSON value.
// Returns the whole value, or the first error found; nothing is partly read.
template <class T>
Result<T> read_json_value(const Json& json) {
  T value{};
  Status read = record_detail::read_into(json, value);
  if (!read) return std::unexpected(std::move(read.error()));
  return value;
}

// Writes a record (or any value a record field may hold) as a JSON value: records as objects with
// their keys in declared order, enumerations as their text, absent optionals as null.
template <class T>
Json write_json_value(const T& value) {
  return record_detail::write_from(value);
}

}  // namespace vask::foundation
