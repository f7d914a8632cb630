#include "url/host.hpp"

#include <arpa/inet.h>
#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace vask::url::detail {
namespace {

struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The domain-to-ASCII processing of the URL Standard (not strict): UTS #46, non-transitional,
// with the bidi and joiner checks, without the hyphen and DNS length checks.
const UIDNA* whatwg_idna() {
  static const std::unique_ptr<UIDNA, IdnaDeleter> idna([] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }());
  return idna.get();
}

constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> domain_to_ascii(const std::string& host) {
  const UIDNA* idna = whatwg_idna();
  if (idna == nullptr) return std::nullopt;
  const auto length = static_cast<int32_t>(host.size());
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed =
      uidna_nameToASCII_UTF8(idna, host.data(), length, nullptr, 0, &info, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string ascii(static_cast<std::size_t>(needed), '\0');
  info = UIDNA_INFO_INITIALIZER;
  status = U_ZERO_ERROR;
  uidna_nameToASCII_UTF8(idna, host.data(), length, ascii.data(), needed, &info, &status);
  if (U_FAILURE(status)) return std::nullopt;
  if ((static_cast<std::uint32_t>(info.errors) & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
  return ascii;
}

bool is_forbidden_domain_byte(unsigned char byte) {
  if (byte <= 0x20 || byte >= 0x7F) return true;
  return std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(byte)) != std::string_view::npos;
}

bool all_of(std::string_view text, bool (*predicate)(char)) {
  for (char c : text) {
    if (!predicate(c)) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the URL Standard would read `domain` as an IPv4 address: its last label, after one
// trailing dot, is all digits or "0x" followed by hexadecimal digits.
bool ends_in_a_number(std::string_view domain) {
  if (domain.ends_with('.')) domain.remove_suffix(1);
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  if (all_of(last, is_digit)) return true;
  return (last.starts_with("0x") || last.starts_with("0X")) && all_of(last.substr(2), is_hex_digit);
}

// Four decimal numbers from 0 to 255 without leading zeros, joined by dots.
bool is_dotted_quad(std::string_view host) {
  for (int parts = 1;; ++parts) {
    const std::size_t dot = host.find('.');
    const std::string_view number = host.substr(0, dot);
    if (number.empty() || number.size() > 3 || !all_of(number, is_digit)) return false;
    if (number.size() > 1 && number.front() == '0') return false;
    if (number.size() == 3 && number > "255") return false;
    if (dot == std::string_view::npos) return parts == 4;
    host.remove_prefix(dot + 1);
  }
}

// The Standard's IPv6 serialisation (RFC 5952 without the dotted IPv4 tail): lower-case hex
// pieces without leading zeros, the first longest run of two or more zero pieces as "::".
std::optional<std::string> serialize_ipv6(const std::string& bracketed) {
  const std::string inner = bracketed.substr(1, bracketed.size() - 2);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return std::nullopt;
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) pieces[i] = (bytes[2 * i] << 8U) | bytes[2 * i + 1];
  std::size_t best_start = 8;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string text = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      text += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    char piece[8];
    std::snprintf(piece, sizeof piece, "%x", pieces[i]);
    text += piece;
    if (i != 7) text += ':';
  }
  return text + "]";
}

}  // namespace

std::optional<Host> serialize_host(const std::string& host) {
  if (host.empty()) return std::nullopt;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    std::optional<std::string> text = serialize_ipv6(host);
    if (!text) return std::nullopt;
    return Host{std::move(*text), HostKind::ipv6};
  }
  const std::optional<std::string> ascii = domain_to_ascii(host);
  if (!ascii || ascii->empty()) return std::nullopt;
  for (char c : *ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (!ends_in_a_number(*ascii)) return Host{*ascii, HostKind::domain};
  if (!is_dotted_quad(*ascii)) return std::nullopt;
  return Host{*ascii, HostKind::ipv4};
}

}  // namespace vask::url::detail
