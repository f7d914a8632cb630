// Replaces home-folder paths by "~" so that logs and exported records carry no account name.
// Three forms are recognised: the current user's own home folder, "/Users/<name>" and
// "/home/<name>". A recognised home followed by "/" becomes "~/"; one that ends the text becomes "~".
#pragma once

#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::foundation {

// The home folder of this process as $HOME named it when first asked, without trailing slashes;
// empty when $HOME is unset, relative or "/". Read once; later changes to $HOME are not seen.
const std::string& process_home_folder();

// Copy of `text` with home paths replaced, scanning left to right:
// - `home_folder` (when absolute and not "/") followed by "/", by the end of the text, or by any
//   byte that cannot continue a folder name (anything but ASCII letters, digits, ".", "_", "-" and
//   non-ASCII bytes) is replaced by "~";
// - "/Users/" or "/home/" followed by a name is replaced by "~". The name is every byte up to the
//   next "/", control character or the end of the text, so names with spaces, "@" or non-ASCII
//   letters are caught as well; an empty name leaves the text as it was.
// Cannot fail.
std::string sanitize_home_paths(std::string_view text, std::string_view home_folder);

// The same with process_home_folder() as the home folder.
std::string sanitize_home_paths(std::string_view text);

// Copy of `value` in which every string value, at any depth, has passed through
// sanitize_home_paths. Object keys are left as they are. Cannot fail.
Json sanitize_home_paths_in_value(const Json& value, std::string_view home_folder);
Json sanitize_home_paths_in_value(const Json& value);

}  // namespace vask::foundation
