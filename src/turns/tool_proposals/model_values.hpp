// Lenient pickers for the normalisers of model-written arguments: take a value from the first of
// several alias members, flatten any JSON value into texts, render a value as Markdown. None of
// them fails; an unsuitable value gives nothing.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

using AliasKeys = std::span<const std::string_view>;

// The value of the first of `keys` that `object` has. That member is removed, and so is every
// other member of `keys` whose value equals it (json_equal); members of `keys` holding other
// values stay. Each removal moves the object's last member into the freed place. Nothing, and no
// change, when `object` has none of `keys` or is not an object.
std::optional<foundation::Json> take_first_value(foundation::Json& object, AliasKeys keys);
std::optional<foundation::Json> take_first_value(foundation::Json& object,
                                                 std::initializer_list<std::string_view> keys);

// take_first_value, then: a string gives its text trimmed of Unicode white space (possibly
// empty), a number its JSON text; any other value is dropped and gives nothing.
std::optional<std::string> take_first_string(foundation::Json& object, AliasKeys keys);
std::optional<std::string> take_first_string(foundation::Json& object,
                                             std::initializer_list<std::string_view> keys);

// take_first_value, then the value's model_text_values joined by a blank line; nothing when
// there are none.
std::optional<std::string> take_first_model_text(foundation::Json& object, AliasKeys keys);
std::optional<std::string> take_first_model_text(foundation::Json& object,
                                                 std::initializer_list<std::string_view> keys);

// The texts of `value`: none for null; "true" or "false"; a number's JSON text; a string trimmed
// (none when blank); for an array its first 256 elements and for an object the values of its
// first 256 members, flattened in order (member names are dropped).
std::vector<std::string> model_text_values(const foundation::Json& value);

// `value` as Markdown: a string trimmed; an array the texts of all its elements joined by a blank
// line; an object one "## name" section per member with a non-blank name and some text, joined by
// a blank line. Nothing for null, booleans, numbers and an empty result.
std::optional<std::string> model_value_as_markdown(const foundation::Json& value);

}  // namespace vask::turns::tool_proposals
