// Which of a turn plan's required capabilities the user's explicit tags stand for.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "explicit_tags/explicit_tags.hpp"

namespace vask::turns::runtime {

// For a mod's tag: the required ids that belong to `mod_capability_ids` (the tag's resolved
// capabilities), in required order. For registry tags: the source-role tag's pick ("search" or
// "contact"), then the other tag's, each the first id of the tag's registry list that the plan
// requires; a tag whose ids the plan does not require adds nothing.
std::vector<std::string> explicit_tag_capability_pick(
    const explicit_tags::ExplicitTagBindingV1& binding,
    std::span<const std::string> required_capability_ids,
    std::span<const std::string> mod_capability_ids);

}  // namespace vask::turns::runtime
