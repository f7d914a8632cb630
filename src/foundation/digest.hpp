// SHA-256 digests as lower-case hexadecimal text, over raw bytes and over our JSON texts.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::foundation {

// `bytes` as lower-case hexadecimal text, two digits a byte, the high nibble first.
std::string lower_hex(std::span<const unsigned char> bytes);

// Whether `text` is exactly 64 hexadecimal digits: lower case only, or either case.
bool is_lower_hex_digest(std::string_view text);
bool is_hex_digest_either_case(std::string_view text);

// SHA-256 of `bytes` (the empty string included) as 64 lower-case hexadecimal digits, the high
// nibble of each byte first.
std::string sha256_hex(std::string_view bytes);

// sha256_hex of canonical_json_string(value): keys sorted at every depth, so the digest does not
// depend on the order in which members were inserted.
std::string digest_json(const Json& value);

// sha256_hex of write_compact_json(value): members in the value's own order.
std::string digest_compact_json(const Json& value);

}  // namespace vask::foundation
