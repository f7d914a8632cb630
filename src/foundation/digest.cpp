#include "foundation/digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <new>

#include "foundation/json_writer.hpp"

namespace vask::foundation {

std::string lower_hex(std::span<const unsigned char> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const unsigned char byte : bytes) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0x0F]);
  }
  return hex;
}

namespace {

bool is_hex_digest_of(std::string_view text, bool upper_case_allowed) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    const bool lower = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    const bool upper = c >= 'A' && c <= 'F';
    if (!lower && !(upper_case_allowed && upper)) return false;
  }
  return true;
}

}  // namespace

bool is_lower_hex_digest(std::string_view text) { return is_hex_digest_of(text, false); }

bool is_hex_digest_either_case(std::string_view text) { return is_hex_digest_of(text, true); }

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != 32) {
    // SHA-256 itself cannot fail; OpenSSL fails here only when it cannot allocate its context.
    throw std::bad_alloc();
  }
  return lower_hex(std::span<const unsigned char>(digest.data(), length));
}

std::string digest_json(const Json& value) { return sha256_hex(canonical_json_string(value)); }

std::string digest_compact_json(const Json& value) { return sha256_hex(write_compact_json(value)); }

}  // namespace vask::foundation
