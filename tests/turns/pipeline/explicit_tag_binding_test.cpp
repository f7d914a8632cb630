#include "turns/pipeline/explicit_tag_binding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "routing/routing_fixtures.hpp"

namespace vask::turns::pipeline {
namespace {

using explicit_tags::ExplicitTagBindingV1;
using explicit_tags::ExplicitTagId;
using explicit_tags::ExplicitTagSource;

// A session whose mod tags gave its registry a digest of its own.
struct SessionWithModTags {
  routing::CapabilityManifest manifest = [] {
    routing::CapabilityManifest made = routing::CapabilityManifest::create("v1").value();
    (void)made.register_capability(routing::testing::descriptor("files.list"));
    (void)made.register_capability(routing::testing::descriptor("files.read"));
    return made;
  }();
  selection::ExplicitTagRegistryV1 registry = [this] {
    selection::ExplicitTagRegistryV1 made = selection::list_explicit_tags(manifest);
    made.registry_digest = std::string(64, 'f');
    return made;
  }();
};

TEST(ExplicitTagBindingTest, BindingsAreCheckedAgainstTheSessionsRegistry) {
  const SessionWithModTags session;
  const std::string built_in = explicit_tags::explicit_tag_registry_digest();
  const std::string& own = session.registry.registry_digest;
  struct Case {
    const char* name;
    ExplicitTagBindingV1 binding;
    std::optional<std::string> code;  // none: resolved
  };
  const Case cases[] = {
      {"registry tag, session digest",
       {1, {ExplicitTagId::files}, ExplicitTagSource::user_explicit, own, std::nullopt},
       std::nullopt},
      {"registry tag, built-in digest",
       {1, {ExplicitTagId::files}, ExplicitTagSource::user_explicit, built_in, std::nullopt},
       std::nullopt},
      {"registry tag, stale digest",
       {1, {ExplicitTagId::files}, ExplicitTagSource::user_explicit, std::string(64, 'a'),
        std::nullopt},
       "explicit_tag_registry_digest_mismatch"},
      {"mod tag, session digest",
       {1, {}, ExplicitTagSource::user_explicit, own, "mod.tag"}, "mod_tag_unavailable"},
      {"mod tag, built-in digest",
       {1, {}, ExplicitTagSource::user_explicit, built_in, "mod.tag"},
       "turn_explicit_tag_binding_invalid"},
      {"mod tag with registry tags",
       {1, {ExplicitTagId::files}, ExplicitTagSource::user_explicit, own, "mod.tag"},
       "turn_explicit_tag_binding_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolved = resolve_explicit_tag_binding(session.registry, session.manifest, c.binding);
    if (!c.code) {
      ASSERT_TRUE(resolved) << resolved.error().code;
      EXPECT_EQ(resolved->primary_tag, ExplicitTagId::files);
      continue;
    }
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().code, *c.code);
    EXPECT_EQ(resolved.error().stage, "explicit_tag_validation");
    EXPECT_EQ(resolved.error().diagnostic, kExplicitTagRefusal);
  }
}

TEST(ExplicitTagBindingTest, TagsStandForTheirFirstAvailableCandidatesSourceFirst) {
  using Ids = std::vector<std::string>;
  const auto registry_tags = [](std::optional<ExplicitTagId> source,
                                std::optional<ExplicitTagId> action) {
    explicit_tags::ResolvedExplicitTags tags;
    tags.source_tag = source;
    tags.primary_tag = action;
    return tags;
  };
  explicit_tags::ResolvedExplicitTags mod = registry_tags(std::nullopt, std::nullopt);
  mod.mod_id = "mod.weather";
  mod.allowed_capability_ids = {"mods.asset.read", "mods.state.read"};
  struct Case {
    const char* name;
    explicit_tags::ResolvedExplicitTags tags;
    Ids available;
    Ids list;
    std::optional<std::string> primary;
  };
  const Case cases[] = {
      {"mail with contact, no mail read",
       registry_tags(ExplicitTagId::contact, ExplicitTagId::mail),
       {"apple.mail.draft", "apple.contacts.lookup"},
       {"apple.contacts.lookup", "apple.mail.draft"},
       "apple.contacts.lookup"},
      {"document with search, no retrieval",
       registry_tags(ExplicitTagId::search, ExplicitTagId::document),
       {"deliverables.export_executive_docx", "web.public.research"},
       {"web.public.research", "deliverables.export_executive_docx"},
       "web.public.research"},
      {"files, list available", registry_tags(std::nullopt, ExplicitTagId::files),
       {"files.read", "files.list"}, {"files.list"}, "files.list"},
      {"files, only read", registry_tags(std::nullopt, ExplicitTagId::files), {"files.read"},
       {"files.read"}, "files.read"},
      {"files, none", registry_tags(std::nullopt, ExplicitTagId::files), {"files.write"}, {},
       std::nullopt},
      {"terminal unavailable", registry_tags(std::nullopt, ExplicitTagId::terminal), {}, {},
       std::nullopt},
      {"mail prefers reading", registry_tags(std::nullopt, ExplicitTagId::mail),
       {"apple.mail.draft", "apple.mail.read"}, {"apple.mail.read"}, "apple.mail.read"},
      // The source tag leads even when none of its candidates is available.
      {"contact unavailable", registry_tags(ExplicitTagId::contact, ExplicitTagId::mail),
       {"apple.mail.read"}, {"apple.mail.read"}, std::nullopt},
      {"mod tag keeps the available order", mod,
       {"files.list", "mods.state.read", "mods.asset.read"},
       {"mods.state.read", "mods.asset.read"},
       "mods.state.read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tag_capability_list(c.tags, c.available), c.list);
    EXPECT_EQ(primary_tag_capability(c.tags, c.available), c.primary);
  }
}

}  // namespace
}  // namespace vask::turns::pipeline
