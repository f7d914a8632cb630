#include "execution/compilers/docx_compiler/canonical_link_url.hpp"

#include <algorithm>
#include <optional>

#include "http/url_parts.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

bool has_upper_case(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

bool is_canonical_link_url(std::string_view text) {
  if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return false;
  }
  // The parser lowers scheme and host, so upper case is looked for in the text itself.
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::size_t authority_end = text.find_first_of("/?#", scheme_end + 3);
  const std::string_view authority = text.substr(scheme_end + 3, authority_end - scheme_end - 3);
  const std::size_t at_sign = authority.rfind('@');
  const std::string_view host =
      at_sign == std::string_view::npos ? authority : authority.substr(at_sign + 1);
  if (has_upper_case(text.substr(0, scheme_end)) || has_upper_case(host)) return false;
  const std::optional<http::UrlParts> parts = http::parse_url(text);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return false;
  if (parts->port && ((parts->scheme == "http" && *parts->port == "80") ||
                      (parts->scheme == "https" && *parts->port == "443"))) {
    return false;
  }
  return parts->url == text;
}

}  // namespace vask::execution::compilers::docx_compiler
