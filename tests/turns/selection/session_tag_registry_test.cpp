#include "turns/selection/session_tag_registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "network/airgap.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/in_memory_mod_catalog.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

mods::ModTagRecord tag_record(std::string mod_id) {
  return {mod_id, "Tax", "acme", "acme:tax", {"acme:tax", "tax"}, "tax", std::nullopt,
          std::string(64, 'a'), false};
}

TEST(ListExplicitTags, AvailabilityFollowsTheManifestAndAirGap) {
  const auto manifest = routing::testing::manifest_with(
      {"files.read", "web.public.retrieve", "web.public.research"}, {"files.list"});
  const auto find = [](const ExplicitTagRegistryV1& registry, explicit_tags::ExplicitTagId id) {
    for (const auto& tag : registry.tags) {
      if (tag.id == id) return tag;
    }
    return explicit_tags::ExplicitTagDefinitionV1{};
  };
  const auto open = list_explicit_tags(manifest);
  ASSERT_EQ(open.tags.size(), 16u);
  EXPECT_EQ(open.registry_digest, explicit_tags::explicit_tag_registry_digest());
  EXPECT_TRUE(find(open, explicit_tags::ExplicitTagId::search).available);
  // files.list is reserved to the product, so the files tag is not model-selectable.
  EXPECT_EQ(find(open, explicit_tags::ExplicitTagId::files).unavailable_reason_code,
            "capability_unavailable");
  EXPECT_EQ(foundation::write_compact_json(
                foundation::write_json_value(find(open, explicit_tags::ExplicitTagId::search))),
            R"({"id":"search","role":"source","labelKey":"chat.explicitTags.search",)"
            R"("descriptionKey":"chat.explicitTags.searchDescription","capabilityIds":)"
            R"(["web.public.retrieve","web.public.research"],"available":true})");

  network::airgap::AIR_GAP_MODE.store(true);
  const auto gapped = list_explicit_tags(manifest);
  network::airgap::AIR_GAP_MODE.store(false);
  EXPECT_EQ(find(gapped, explicit_tags::ExplicitTagId::search).unavailable_reason_code,
            "air_gap_enabled");
  EXPECT_EQ(find(gapped, explicit_tags::ExplicitTagId::google).unavailable_reason_code,
            "air_gap_enabled");  // air gap wins over a missing capability
  EXPECT_EQ(find(gapped, explicit_tags::ExplicitTagId::memory).unavailable_reason_code,
            "capability_unavailable");
}

TEST(SessionTagRegistry, ModTagsOfTheProjectChangeTheDigest) {
  const auto manifest = routing::testing::manifest_with({"files.read"}, {});
  test_support::InMemoryModCatalog catalog;
  catalog.session_projects["chat_1"] = "project_1";
  const auto plain = runtime_mods::registry(catalog, "chat_1", manifest);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->registry_digest, explicit_tags::explicit_tag_registry_digest());

  catalog.tags = {tag_record("acme.tax")};
  const auto with_mods = runtime_mods::registry(catalog, "chat_1", manifest);
  ASSERT_TRUE(with_mods);
  ASSERT_EQ(with_mods->mod_tags.size(), 1u);
  const std::string document =
      R"({"system":")" + explicit_tags::explicit_tag_registry_digest() +
      R"(","projectId":"project_1","mods":[)" +
      foundation::write_compact_json(foundation::write_json_value(catalog.tags[0])) + "]}";
  EXPECT_EQ(with_mods->registry_digest, foundation::sha256_hex(document));

  const auto no_session = runtime_mods::registry(catalog, std::nullopt, manifest);
  const std::string global_document =
      R"({"system":")" + explicit_tags::explicit_tag_registry_digest() +
      R"(","projectId":null,"mods":[)" +
      foundation::write_compact_json(foundation::write_json_value(catalog.tags[0])) + "]}";
  EXPECT_EQ(no_session->registry_digest, foundation::sha256_hex(global_document));
}


TEST(SessionTagRegistry, CollidingModTagsKeepTheBuiltInDigestOtherErrorsFail) {
  const auto manifest = routing::testing::manifest_with({"files.read"}, {});
  struct Case {
    std::string code;
    bool hidden;
  };
  for (const auto& c : std::vector<Case>{{"mod_tag_collision", true},
                                         {"data_storage_failed", false}}) {
    class FailingTags final : public data::ModCatalog {
     public:
      explicit FailingTags(std::string code) : code_(std::move(code)) {}
      std::expected<data::AgentModAccess, data::NativeDataError> agent_mod_access_for_session(
          std::string_view) const override { return data::AgentModAccess{}; }
      std::expected<std::optional<std::string>, data::NativeDataError> chat_session_project_id(
          std::string_view) const override { return std::nullopt; }
      std::expected<std::vector<mods::InstalledModRecord>, data::NativeDataError>
      list_installed_mods() const override { return {}; }
      std::expected<std::shared_ptr<const mods::VerifiedModSnapshot>, data::NativeDataError>
      verified_mod_runtime_metadata(std::string_view) const override { return nullptr; }
      std::expected<std::vector<data::VerifiedEnabledMod>, data::NativeDataError>
      verified_enabled_mods() const override { return {}; }
      std::expected<std::vector<std::string>, data::NativeDataError> project_bound_mod_ids(
          std::string_view) const override { return {}; }
      std::expected<std::vector<mods::ModTagRecord>, data::NativeDataError> mod_tag_registry(
          std::optional<std::string_view>) const override {
        return std::unexpected(data::NativeDataError::make(code_, "two mods claim tax"));
      }

     private:
      std::string code_;
    };
    const FailingTags catalog(c.code);
    const auto registry = runtime_mods::registry(catalog, "chat_1", manifest);
    ASSERT_EQ(registry.has_value(), c.hidden) << c.code;
    if (registry) {
      EXPECT_TRUE(registry->mod_tags.empty());
      EXPECT_EQ(registry->registry_digest, explicit_tags::explicit_tag_registry_digest());
    } else {
      EXPECT_EQ(registry.error().code, c.code);
      EXPECT_EQ(registry.error().stage, "mod_tags");
    }
  }
}

}  // namespace
}  // namespace vask::turns::selection
