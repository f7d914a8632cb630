// The address rule of a source link in a Word document: the address must already be written in
// the canonical form that a URL parser gives back, so that what the reader sees in the file is
// exactly the address that was checked.
#pragma once

#include <string_view>

namespace vask::execution::compilers::docx_compiler {

// Whether `text` is an absolute "http" or "https" URL written exactly as it serialises: ASCII
// only, lower-case scheme and host, no default port, a path of at least "/", nothing around it.
bool is_canonical_link_url(std::string_view text);

}  // namespace vask::execution::compilers::docx_compiler
