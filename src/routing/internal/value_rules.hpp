// Small text rules shared by the routing contracts (identifiers, digests, canonical lists) and the
// JSON form of string-keyed maps, which the routing records write with their keys in ascending
// byte order so that equal maps always give equal text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::routing {

// U+0000–U+001F or U+007F–U+009F anywhere.
using foundation::has_control_character;

// True when `text` holds a Unicode White_Space character anywhere.
bool has_white_space(std::string_view text);

// The pieces of `text` between runs of Unicode White_Space; empty pieces are left out.
using foundation::split_at_white_space;

// True when `text` is empty after trimming Unicode White_Space from both ends.
bool is_blank(std::string_view text);

// Exactly 64 characters, each 0-9 or a-f.
using foundation::is_lower_hex_digest;

// A snapshot machine value: at most 160 bytes, not blank, no control character anywhere.
bool is_snapshot_machine_value(std::string_view text);

// A plan machine value: 1 to 256 bytes, no white space and no control character.
bool is_machine_value(std::string_view text);

// A canonical list: strictly ascending in byte order, each entry not blank, at most 256 bytes and
// free of control characters. The empty list is canonical.
bool is_canonical_string_list(const std::vector<std::string>& list);

// The map as a JSON object whose members stand in ascending byte order of their keys.
foundation::Json bool_map_json(const std::map<std::string, bool>& map);

// Reads a JSON object whose every member is a boolean. Errors: the record reader's type errors.
foundation::Result<std::map<std::string, bool>> read_bool_map(const foundation::Json& json);

// A copy of `object` with `member` placed right after the member `after` (or at the end when
// `after` is absent). Requires: `object` is a JSON object.
foundation::Json insert_member_after(const foundation::Json& object, std::string_view after,
                                     std::string_view key, foundation::Json member);

}  // namespace vask::routing
