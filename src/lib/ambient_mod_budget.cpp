#include "lib/internal/ambient_mod_budget.hpp"

#include <utility>
#include <vector>

#include "data/store/mods/store_mod_catalog.hpp"
#include "turns/selection/mod_context.hpp"

namespace vask::lib {

std::expected<void, data::NativeDataError> check_ambient_mod_budget(
    const data::ModCatalog& catalog, std::span<const std::string> agent_bound_mod_ids,
    std::optional<std::string_view> project_id) {
  std::vector<std::string> bound(agent_bound_mod_ids.begin(), agent_bound_mod_ids.end());
  if (project_id) {
    auto project_mods = catalog.project_bound_mod_ids(*project_id);
    if (!project_mods) return std::unexpected(std::move(project_mods.error()));
    bound.insert(bound.end(), project_mods->begin(), project_mods->end());
  }
  // Without bound mods there is no ambient guidance to judge.
  if (bound.empty()) return {};
  auto enabled = catalog.verified_enabled_mods();
  if (!enabled) return std::unexpected(std::move(enabled.error()));
  auto joined = turns::selection::ambient_mod_instructions(bound, *enabled);
  if (!joined) return std::unexpected(std::move(joined.error()));
  return {};
}

data::store::AmbientModBudgetCheck store_ambient_mod_budget_check() {
  return [](const data::store::DataStore& store, std::span<const std::string> agent_bound_mod_ids,
            std::optional<std::string_view> project_id) {
    return check_ambient_mod_budget(data::store::StoreModCatalog(store), agent_bound_mod_ids,
                                    project_id);
  };
}

}  // namespace vask::lib
