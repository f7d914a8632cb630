// Two shape tests that the checks of scalar atoms rely on: a canonical JSON pointer (the path of
// a structured field) and a canonical source identity (a stored URL in its serialised form, its
// origin and the digest that binds them).
#pragma once

#include <string_view>

#include "execution/web/observations/research_scalar_atom.hpp"

namespace vask::execution::web::observations {

// 1 to 512 bytes, starting with "/", free of control characters, every "~" followed by "0" or "1".
bool valid_canonical_json_pointer(std::string_view text);

// The URL (1 to 4096 bytes) is an https URL with a host, no user name, password or fragment, and
// is its own serialisation; the origin (1 to 512 bytes) is that URL's; the binding is the
// lower-case hex SHA-256 of the URL's bytes. Neither text holds a control character.
bool valid_canonical_source_identity(const ResearchCanonicalSourceIdentity& identity);

}  // namespace vask::execution::web::observations
