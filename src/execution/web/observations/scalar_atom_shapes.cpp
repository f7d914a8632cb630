#include "execution/web/observations/scalar_atom_shapes.hpp"

#include <algorithm>

#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"
#include "url/url.hpp"

namespace vask::execution::web::observations {
namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool valid_canonical_json_pointer(std::string_view text) {
  if (text.empty() || text.size() > 512 || !text.starts_with('/') ||
      foundation::has_control_character(text)) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '~') continue;
    if (i + 1 == text.size() || (text[i + 1] != '0' && text[i + 1] != '1')) return false;
  }
  return true;
}

bool valid_canonical_source_identity(const ResearchCanonicalSourceIdentity& identity) {
  const std::string& url_text = identity.canonical_url;
  const std::string& origin_text = identity.canonical_origin;
  if (url_text.empty() || url_text.size() > 4096 || origin_text.empty() ||
      origin_text.size() > 512 || foundation::has_control_character(url_text) ||
      foundation::has_control_character(origin_text)) {
    return false;
  }
  const std::string& binding = identity.destination_binding;
  if (binding.size() != 64 || !std::ranges::all_of(binding, is_lower_hex)) return false;

  const auto url = url::parse(url_text);
  if (!url || url->scheme != "https" || url->host.empty() || !url->username.empty() ||
      !url->password.empty() || url->fragment || url::serialize(*url) != url_text) {
    return false;
  }
  return url::origin(*url) == origin_text && foundation::sha256_hex(url_text) == binding;
}

}  // namespace vask::execution::web::observations
