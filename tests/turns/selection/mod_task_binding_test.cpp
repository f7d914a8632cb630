#include "turns/selection/mod_task_binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_writer.hpp"
#include "support/in_memory_mod_catalog.hpp"

namespace vask::turns::selection::runtime_mods {
namespace {

using foundation::Json;

const std::string kDigest(64, 'd');

explicit_tags::ResolvedExplicitTags mod_tags(std::optional<std::string> action,
                                             std::optional<std::string> asset,
                                             std::optional<std::string> key) {
  mods::ModTaskDeclaration task{"t1", "Task", "Does it", "acme:t.run", action, asset, key, {}};
  explicit_tags::ResolvedExplicitTags tags;
  tags.mod_id = "acme.tax";
  tags.mod_tag = mods::ModTagRecord{"acme.tax", "Tax", "acme", "acme:tax.run", {"acme:tax.run"},
                                    "tax", task, kDigest, false};
  tags.allowed_capability_ids = {"mods.asset.read", "mods.state.read", "mods.state.replace",
                                 "files.read"};
  return tags;
}

TEST(ModTaskFixedArguments, ByActionAndTarget) {
  const auto asset = mod_tags("mods.asset.read", "rates.md", std::nullopt);
  EXPECT_EQ(foundation::write_compact_json(*fixed_arguments(asset)),
            R"({"modId":"acme.tax","assetPath":"rates.md"})");
  const auto start = fixed_read(asset);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->selection.native_capability_ids, std::vector<std::string>{"mods.asset.read"});
  EXPECT_EQ(start->selection.output_kind, SelectionOutputKind::native_action);
  EXPECT_EQ(start->selection.evidence_authority, EvidenceAuthorityKind::current_request);
  EXPECT_FALSE(start->final_response);
  EXPECT_EQ(start->initial_proposal_arguments, fixed_arguments(asset));

  EXPECT_FALSE(fixed_arguments(mod_tags("mods.asset.read", std::nullopt, "k")));
  EXPECT_FALSE(fixed_read(mod_tags("mods.asset.read", std::nullopt, "k")));

  const auto replace = mod_tags("mods.state.replace", std::nullopt, "k");
  EXPECT_EQ(foundation::write_compact_json(*fixed_arguments(replace)),
            R"({"modId":"acme.tax","key":"k"})");
  EXPECT_FALSE(fixed_read(replace));
  EXPECT_TRUE(fixed_read(mod_tags("mods.state.read", std::nullopt, "k")));
  EXPECT_FALSE(fixed_arguments(mod_tags("files.read", "a", "k")));
  EXPECT_FALSE(fixed_read(explicit_tags::ResolvedExplicitTags{}));
}

TEST(ModTaskProposalBinding, ProposalsMustKeepTheVerifiedTask) {
  test_support::InMemoryModCatalog catalog;
  mods::VerifiedModSnapshot snapshot;
  snapshot.mod_id = "acme.tax";
  snapshot.package_digest = kDigest;
  catalog.install(snapshot);
  const auto tags = mod_tags("mods.state.replace", std::nullopt, "k");
  struct Case {
    std::string capability;
    Json arguments;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"mods.state.replace", Json{{"modId", "acme.tax"}, {"key", "k"}, {"value", 1}}, true},
      {"mods.state.replace", Json{{"modId", "acme.tax"}, {"key", "other"}}, false},
      {"mods.state.read", Json{{"modId", 7}, {"key", "k"}}, false},
      {"mods.state.read", Json{{"key", "k"}}, false},
      {"files.read", Json{{"path", "a"}}, false},  // allowed, but lacks the fixed members
      {"terminal.exec", Json{{"modId", "acme.tax"}, {"key", "k"}}, false},
  };
  for (const auto& c : cases) {
    const auto verified = verify_proposal_binding(catalog, tags, {c.capability, c.arguments});
    EXPECT_EQ(verified.has_value(), c.passes) << c.capability << c.arguments.dump();
    if (!verified) {
      EXPECT_EQ(verified.error().code, "mod_tag_binding_changed");
      EXPECT_EQ(verified.error().stage, "mod_binding");
      EXPECT_EQ(verified.error().diagnostic,
                "the proposal does not match the selected verified Mod task");
    }
  }

  // A reinstalled package (another digest) fails every proposal.
  snapshot.package_digest = std::string(64, 'e');
  catalog.snapshots["acme.tax"] = std::make_shared<const mods::VerifiedModSnapshot>(snapshot);
  EXPECT_FALSE(verify_proposal_binding(
      catalog, tags, {"mods.state.replace", Json{{"modId", "acme.tax"}, {"key", "k"}}}));

  // Built-in tags never read the store.
  catalog.failure = data::NativeDataError::make("data_storage_failed", "disk");
  EXPECT_TRUE(verify_proposal_binding(catalog, {}, {"files.read", Json::object()}));
  const auto failed = verify_proposal_binding(catalog, tags, {"mods.state.read", Json::object()});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "data_storage_failed");
  EXPECT_EQ(failed.error().stage, "mod_binding");
}

}  // namespace
}  // namespace vask::turns::selection::runtime_mods
