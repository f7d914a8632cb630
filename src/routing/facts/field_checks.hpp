// The field checks shared by every trusted record: identities, bounded texts, digests, HTTPS URLs
// and lists of them in canonical order (strictly ascending bytes, so without repeats).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "routing/facts/trusted_fact_error.hpp"

namespace vask::routing::facts {

inline constexpr std::size_t kMaxIdentityBytes = 320;
inline constexpr std::size_t kMaxUrlBytes = 2048;
inline constexpr std::size_t kMaxCanonicalTextBytes = 512;

// 1 to 320 bytes of ASCII letters, digits and "-" "." "/" ":" "_"; else InvalidIdentity.
FactStatus validate_identity(std::string_view text);

// In this order: more than `max_bytes` bytes is BoundsExceeded; empty after trimming Unicode
// White_Space at both ends, or holding U+0000, is InvalidValue.
FactStatus validate_text(std::string_view text, std::size_t max_bytes);

// Exactly 64 characters from 0-9 and a-f; else InvalidDigest.
FactStatus validate_digest(std::string_view text);

// An absolute HTTPS URL with a host and without user name or password. In this order: more than
// 2048 bytes is BoundsExceeded; blank, holding U+0000, not parsing as an absolute URL, a scheme
// other than https (in any case), no host, or a user name or password is InvalidValue. A URL that
// could be read in two ways (see https_url.cpp) does not parse.
FactStatus validate_https_url(std::string_view url);

// Each list check tests the entries in order, an entry's own check before its comparison with
// the entry before it, and returns the first failure; an empty list passes.
// Entries pass validate_identity; an entry not above its predecessor is NotCanonical.
FactStatus validate_canonical_identities(std::span<const std::string> entries);
// Entries pass validate_digest; an entry not above its predecessor is NotCanonical.
FactStatus validate_canonical_digests(std::span<const std::string> entries);
// Entries pass validate_text with 512 bytes; an entry not above its predecessor is NotCanonical.
FactStatus validate_canonical_text_values(std::span<const std::string> entries);
// Entries pass validate_https_url; an entry not above its predecessor is InvalidValue. The order
// is that of the entries' own text.
FactStatus validate_canonical_https_urls(std::span<const std::string> entries);

}  // namespace vask::routing::facts
