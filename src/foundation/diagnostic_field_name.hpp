// Member names made safe to write into diagnostics: a name taken from untrusted JSON (model output,
// remote results) appears verbatim only when it is short and plain.
#pragma once

#include <string>
#include <string_view>

namespace vask::foundation {

// `name` itself when it has at most 64 bytes, each an ASCII letter, digit, "-", ".", ":" or "_"
// (the empty name included); otherwise "opaque_field_" followed by the first 16 lower-case
// hexadecimal digits of the SHA-256 of its bytes. Throws std::bad_alloc when memory runs out.
std::string privacy_safe_diagnostic_field_name(std::string_view name);

}  // namespace vask::foundation
