#include "recipes/trusted_recipes.hpp"

#include <array>
#include <utility>

namespace vask::recipes {
namespace {

constexpr std::string_view kWorkbook = "deliverables.export_financial_xlsx";
constexpr std::string_view kDocument = "deliverables.export_executive_docx";

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kRecipes{{
    {"raw_text_rate_sheet", kWorkbook},
    {"negotiation_counter_offer", kDocument},
    {"vendor_rfp_comparison", kDocument},
    {"meeting_action_ledger", kDocument},
    {"contract_risk_audit", kDocument},
}};

}  // namespace

std::optional<std::string_view> trusted_capability_for_recipe(std::string_view recipe_id) {
  for (const auto& [recipe, capability] : kRecipes) {
    if (recipe == recipe_id) return capability;
  }
  return std::nullopt;
}

}  // namespace vask::recipes
