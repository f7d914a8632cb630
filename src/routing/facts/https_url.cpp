// The HTTPS URL check: the URL module reads the URL as the URL Standard does and refuses every
// text that curl and the Standard would read differently; here the scheme must be https and no
// user name or password may be given.
#include <string_view>

#include "foundation/unicode_text.hpp"
#include "routing/facts/field_checks.hpp"
#include "url/url.hpp"

namespace vask::routing::facts {

using enum TrustedFactErrorKind;

FactStatus validate_https_url(std::string_view url) {
  if (url.size() > kMaxUrlBytes) return fact_error(BoundsExceeded);
  if (foundation::trim_white_space(url).empty() || url.find('\0') != std::string_view::npos) {
    return fact_error(InvalidValue);
  }
  const foundation::Result<url::Url> parsed = url::parse(url);
  if (!parsed || parsed->scheme != "https") return fact_error(InvalidValue);
  if (!parsed->username.empty() || !parsed->password.empty()) return fact_error(InvalidValue);
  return {};
}

}  // namespace vask::routing::facts
