// The HTTPS URL check. A URL must parse under the WHATWG URL Standard; curl's URL parser reads it
// here, and wherever the two parsers would read a text differently the URL is refused:
//  - ASCII controls, spaces and DEL anywhere (the standard strips or drops some of them, curl
//    refuses or keeps them), and a backslash before the query (the standard reads it as "/");
//  - an IPv6 zone identifier (curl accepts one, the standard does not);
//  - a host that the standard's domain-to-ASCII step (UTS #46 through ICU) refuses or maps to a
//    forbidden code point, and a host ending in a number that curl did not turn into an IPv4
//    address in dotted-quad form (the standard reads such a host as an address or fails).
#include <curl/curl.h>
#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/unicode_text.hpp"
#include "routing/facts/field_checks.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// A part of a parsed URL; nothing when curl reports it absent or cannot give it.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return std::nullopt;
  const std::unique_ptr<char, CurlTextDeleter> text(raw);
  return std::string(text.get());
}

bool has_ambiguous_bytes(std::string_view url) {
  const std::size_t query_or_fragment = url.find_first_of("?#");
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    if (byte <= 0x20 || byte == 0x7F) return true;
    if (byte == '\\' && i < query_or_fragment) return true;
  }
  return false;
}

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

bool host_reads_alike(const std::string& host) {
  if (host.empty()) return false;
  if (host.front() == '[') return true;  // an IPv6 address, checked by curl
  const std::optional<std::string> ascii = domain_to_ascii(host);
  if (!ascii || ascii->empty()) return false;
  for (char c : *ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return false;
  }
  return !ends_in_a_number(*ascii) || is_dotted_quad(*ascii);
}

}  // namespace

FactStatus validate_https_url(std::string_view url) {
  if (url.size() > kMaxUrlBytes) return fact_error(BoundsExceeded);
  if (foundation::trim_white_space(url).empty() || url.find('\0') != std::string_view::npos) {
    return fact_error(InvalidValue);
  }
  if (!foundation::is_valid_utf8(url) || has_ambiguous_bytes(url)) return fact_error(InvalidValue);

  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return fact_error(InvalidValue);
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return fact_error(InvalidValue);
  }
  if (url_part(parsed.get(), CURLUPART_SCHEME) != "https") return fact_error(InvalidValue);
  if (url_part(parsed.get(), CURLUPART_ZONEID)) return fact_error(InvalidValue);
  const std::optional<std::string> host = url_part(parsed.get(), CURLUPART_HOST);
  if (!host || !host_reads_alike(*host)) return fact_error(InvalidValue);
  const std::optional<std::string> user = url_part(parsed.get(), CURLUPART_USER);
  const std::optional<std::string> password = url_part(parsed.get(), CURLUPART_PASSWORD);
  if ((user && !user->empty()) || (password && !password->empty())) {
    return fact_error(InvalidValue);
  }
  return {};
}

}  // namespace vask::routing::facts
