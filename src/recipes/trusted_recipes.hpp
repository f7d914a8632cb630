// The Quick Action recipes and the one capability each is bound to.
#pragma once

#include <optional>
#include <string_view>

namespace vask::recipes {

// The capability id the recipe `recipe_id` is bound to, or nullopt for an unknown recipe.
std::optional<std::string_view> trusted_capability_for_recipe(std::string_view recipe_id);

}  // namespace vask::recipes
