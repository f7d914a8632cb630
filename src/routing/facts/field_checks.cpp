#include "routing/facts/field_checks.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;

bool is_identity_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == ':' || c == '_';
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// std::string compares its bytes as unsigned char, so this is byte order.
template <class EntryCheck>
FactStatus validate_canonical(std::span<const std::string> entries, EntryCheck check,
                              TrustedFactErrorKind order_failure) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (FactStatus entry = check(entries[i]); !entry) return entry;
    if (i > 0 && !(entries[i - 1] < entries[i])) return fact_error(order_failure);
  }
  return {};
}

}  // namespace

FactStatus validate_identity(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdentityBytes) return fact_error(InvalidIdentity);
  for (char c : text) {
    if (!is_identity_byte(c)) return fact_error(InvalidIdentity);
  }
  return {};
}

FactStatus validate_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) return fact_error(BoundsExceeded);
  if (foundation::trim_white_space(text).empty()) return fact_error(InvalidValue);
  if (text.find('\0') != std::string_view::npos) return fact_error(InvalidValue);
  return {};
}

FactStatus validate_digest(std::string_view text) {
  if (text.size() != 64) return fact_error(InvalidDigest);
  for (char c : text) {
    if (!is_lower_hex(c)) return fact_error(InvalidDigest);
  }
  return {};
}

FactStatus validate_canonical_identities(std::span<const std::string> entries) {
  return validate_canonical(entries, validate_identity, NotCanonical);
}

FactStatus validate_canonical_digests(std::span<const std::string> entries) {
  return validate_canonical(entries, validate_digest, NotCanonical);
}

FactStatus validate_canonical_text_values(std::span<const std::string> entries) {
  return validate_canonical(
      entries, [](std::string_view entry) { return validate_text(entry, kMaxCanonicalTextBytes); },
      NotCanonical);
}

FactStatus validate_canonical_https_urls(std::span<const std::string> entries) {
  return validate_canonical(entries, validate_https_url, InvalidValue);
}

}  // namespace vask::routing::facts
