// The ambient mod budget as the agent writes apply it: the guidance of an agent's mods together
// with the chat project's, joined as a turn joins it, against the turn's budget.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/mod_catalog.hpp"
#include "data/native_data_error.hpp"
#include "data/store/agent_store/ambient_mod_budget.hpp"

namespace vask::lib {

// Whether the ambient guidance of `agent_bound_mod_ids` together with the mods of `project_id`
// stays within the turn's ambient budget, as `catalog` describes them. Errors: the catalog's and
// "mod_ambient_budget_exceeded".
std::expected<void, data::NativeDataError> check_ambient_mod_budget(
    const data::ModCatalog& catalog, std::span<const std::string> agent_bound_mod_ids,
    std::optional<std::string_view> project_id);

// check_ambient_mod_budget over the store's own mod catalog.
data::store::AmbientModBudgetCheck store_ambient_mod_budget_check();

}  // namespace vask::lib
