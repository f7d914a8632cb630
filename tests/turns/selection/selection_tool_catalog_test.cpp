#include "turns/selection/selection_tool_catalog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/routing_fixtures.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

routing::CapabilityManifest manifest_of(const std::vector<std::string>& ids,
                                        const std::vector<std::string>& product_only = {}) {
  return routing::testing::manifest_with(ids, product_only);
}

const std::vector<std::string> kHost = {"apple.mail.draft", "apple.calendar.read",
                                        "apple.mail.read"};

std::vector<std::string> with_host(std::vector<std::string> ids) {
  ids.insert(ids.begin(), kHost.begin(), kHost.end());
  return ids;
}

std::vector<std::string> entry_ids(const Json& entries) {
  std::vector<std::string> ids;
  for (const Json& entry : entries) ids.push_back(entry["capabilityId"]);
  return ids;
}

std::vector<std::string> strings(const Json& list) { return list.get<std::vector<std::string>>(); }

SelectionToolCatalog untagged(const routing::CapabilityManifest& manifest, std::size_t documents,
                              std::optional<std::string_view> mod_context = std::nullopt) {
  auto catalog = untagged_selection_tool_catalog(manifest, documents, mod_context);
  EXPECT_TRUE(catalog.has_value() && catalog->has_value());
  return catalog.value().value();
}

TEST(SelectionToolCatalog, WithoutTheHostEntriesTheCatalogIsIncomplete) {
  const auto manifest = manifest_of({"apple.calendar.read", "apple.mail.read", "files.read"});
  const auto catalog = untagged_selection_tool_catalog(manifest, 0, std::nullopt);
  ASSERT_TRUE(catalog.has_value());
  EXPECT_FALSE(catalog->has_value());
}

TEST(SelectionToolCatalog, CandidatesInOrderWithProjectDocumentsByCount) {
  const auto manifest = manifest_of(with_host(
      {"memory.internal.remember", "files.read", "web.public.retrieve", "document.project.query",
       "document.project.compare_contract_clauses",
       "document.project.generate_vendor_comparison_matrix", "deliverables.export_executive_docx",
       "web.public.research"}));
  const auto one = untagged(manifest, 1);
  EXPECT_EQ(entry_ids(one.native_route_tools),
            with_host({"web.public.retrieve", "deliverables.export_executive_docx",
                       "document.project.query", "files.read", "memory.internal.remember"}));
  EXPECT_EQ(entry_ids(one.public_retrieval_tools),
            (std::vector<std::string>{"web.public.retrieve"}));
  EXPECT_EQ(strings(one.declared_capability_list), entry_ids(one.native_route_tools));
  EXPECT_FALSE(one.declared_capability_set.contains("web.public.research"));

  const auto two = untagged(manifest, 2);
  EXPECT_EQ(entry_ids(two.native_route_tools),
            with_host({"web.public.retrieve", "deliverables.export_executive_docx",
                       "document.project.query", "document.project.compare_contract_clauses",
                       "document.project.generate_vendor_comparison_matrix", "files.read",
                       "memory.internal.remember"}));
}

TEST(SelectionToolCatalog, ProductOnlyCapabilitiesAreListedButNotDeclared) {
  const auto manifest = manifest_of(with_host({"files.read"}),
                                    {"document.project.compare_contract_clauses"});
  const auto catalog = untagged(manifest, 2);
  EXPECT_EQ(entry_ids(catalog.native_route_tools),
            with_host({"document.project.compare_contract_clauses", "files.read"}));
  EXPECT_EQ(strings(catalog.declared_capability_list), with_host({"files.read"}));
}

TEST(SelectionToolCatalog, SelectedModAddsItsRequiredCapabilitiesOnce) {
  const auto manifest =
      manifest_of(with_host({"files.read", "mods.state.read", "mods.asset.read",
                             "web.public.research"}),
                  {"mods.state.replace"});
  const std::string context = R"({"mods":[
      {"requiredCapabilities":["mods.state.read","files.read","web.public.research"]},
      {"requiredCapabilities":["mods.asset.read","files.read","mods.state.replace",
                               "unregistered.thing",7]},
      {"requiredCapabilities":"files.write"}]})";
  const auto catalog = untagged(manifest, 0, context);
  const auto expected = with_host({"files.read", "mods.asset.read", "mods.state.read"});
  EXPECT_EQ(entry_ids(catalog.native_route_tools), expected);
  EXPECT_EQ(strings(catalog.declared_capability_list), expected);
  EXPECT_EQ(catalog.declared_capability_set,
            (DeclaredCapabilitySet{"apple.calendar.read", "apple.mail.draft", "apple.mail.read",
                                   "files.read", "mods.asset.read", "mods.state.read",
                                   "web.public.research"}));

  EXPECT_TRUE(mod_context_capability_ids(Json::parse(R"({"mods":{"a":1}})"), manifest).empty());
  const auto invalid = untagged_selection_tool_catalog(manifest, 0, "{not json");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().code, "mod_context_invalid");
  EXPECT_EQ(invalid.error().stage, "mod_context");
  EXPECT_EQ(invalid.error().diagnostic, "verified Mod context could not be decoded");
  EXPECT_FALSE(invalid.error().turn_id.has_value());
}

TEST(SelectionToolCatalog, ExplicitTagsNeedEveryBoundCapability) {
  explicit_tags::ResolvedExplicitTags tags;
  tags.allowed_capability_ids = {"web.public.research", "web.public.retrieve", "files.read"};
  const auto registered = manifest_of({"web.public.retrieve", "files.read"});
  const auto catalog = explicit_tag_selection_tool_catalog(registered, tags);
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(entry_ids(catalog->native_route_tools), (std::vector<std::string>{"files.read"}));
  EXPECT_EQ(entry_ids(catalog->public_retrieval_tools),
            (std::vector<std::string>{"web.public.retrieve"}));
  EXPECT_EQ(strings(catalog->declared_capability_list), (std::vector<std::string>{"files.read"}));

  EXPECT_FALSE(explicit_tag_selection_tool_catalog(manifest_of({"files.read"}), tags));
  EXPECT_TRUE(explicit_tag_selection_tool_catalog(manifest_of({}), {}));
}

}  // namespace
}  // namespace vask::turns::selection
