// The check the store runs on every agent binding: the ambient guidance of the agent's mods and
// the chat project's, joined as a turn joins it, must stay within 600 bytes.
#include "lib/internal/ambient_mod_budget.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/in_memory_mod_catalog.hpp"

namespace vask::lib {
namespace {

mods::VerifiedModSnapshot ambient_mod(std::string id, std::size_t bytes) {
  mods::VerifiedModSnapshot snapshot;
  snapshot.mod_id = std::move(id);
  snapshot.name = "Mod";
  snapshot.package_digest = std::string(64, 'a');
  mods::DeclarativeModManifest manifest;
  manifest.instructions = std::string(bytes, 'x');
  manifest.activation_mode = mods::ModActivationMode::ambient;
  snapshot.declarative_manifest = manifest;
  return snapshot;
}

TEST(AmbientModBudget, BindingsOverSixHundredBytesAreRefused) {
  test_support::InMemoryModCatalog catalog;
  catalog.install(ambient_mod("mod-300", 300));
  catalog.install(ambient_mod("mod-301", 301));
  catalog.install(ambient_mod("mod-299", 299));
  catalog.project_mods["project_a"] = {"mod-301"};
  struct Case {
    std::vector<std::string> agent_mods;
    std::optional<std::string_view> project;
    bool within;
  };
  const std::vector<Case> cases = {
      {{"mod-300", "mod-301"}, std::nullopt, false},
      {{"mod-300", "mod-299"}, std::nullopt, true},  // 300 + line feed + 299 = 600
      {{"mod-300"}, "project_a", false},
      {{}, "project_a", true},
  };
  for (const Case& c : cases) {
    const auto checked = check_ambient_mod_budget(catalog, c.agent_mods, c.project);
    EXPECT_EQ(checked.has_value(), c.within) << c.agent_mods.size();
    if (!checked) {
      EXPECT_EQ(checked.error().code, "mod_ambient_budget_exceeded");
    }
  }
}

}  // namespace
}  // namespace vask::lib
