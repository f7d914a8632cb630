#include "recipes/trusted_recipes.hpp"

#include <gtest/gtest.h>

namespace vask::recipes {
namespace {

TEST(TrustedRecipes, BindsEachRecipeToItsCapability) {
  EXPECT_EQ(trusted_capability_for_recipe("raw_text_rate_sheet"),
            "deliverables.export_financial_xlsx");
  for (const char* recipe : {"negotiation_counter_offer", "vendor_rfp_comparison",
                             "meeting_action_ledger", "contract_risk_audit"}) {
    EXPECT_EQ(trusted_capability_for_recipe(recipe), "deliverables.export_executive_docx")
        << recipe;
  }
  EXPECT_EQ(trusted_capability_for_recipe("Raw_Text_Rate_Sheet"), std::nullopt);
  EXPECT_EQ(trusted_capability_for_recipe(""), std::nullopt);
}

}  // namespace
}  // namespace vask::recipes
