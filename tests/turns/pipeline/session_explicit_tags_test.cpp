#include "turns/pipeline/session_explicit_tags.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/store/conversation_fixture.hpp"
#include "explicit_tags/explicit_tags.hpp"
#include "network/airgap.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::turns::pipeline {
namespace {

using explicit_tags::ExplicitTagId;

// Every capability of the listed tags, as a hand-made manifest.
routing::CapabilityManifest every_tag_manifest() {
  routing::CapabilityManifest manifest = routing::CapabilityManifest::create("v1").value();
  for (const auto& entry : explicit_tags::enum_texts(ExplicitTagId{})) {
    for (const std::string_view id : explicit_tags::tag_capability_ids(entry.value)) {
      (void)manifest.register_capability(routing::testing::descriptor(std::string(id)));
    }
  }
  return manifest;
}

class SessionExplicitTagsTest : public data::store::testing::ConversationStoreTest {
 protected:
  void TearDown() override { network::airgap::AIR_GAP_MODE.store(false); }

  // "available", or the reason the tag is not.
  static std::string availability(const selection::ExplicitTagRegistryV1& registry,
                                  ExplicitTagId tag) {
    for (const auto& definition : registry.tags) {
      if (definition.id == tag) {
        return definition.available ? "available" : definition.unavailable_reason_code.value();
      }
    }
    return "not listed";
  }

  static selection::ExplicitTagRegistryV1 listed(bool google_connected,
                                                 std::optional<std::string> session_id) {
    auto registry = session_explicit_tags(store(), every_tag_manifest(), google_connected,
                                          session_id);
    EXPECT_TRUE(registry) << registry.error().code;
    return registry.value_or(selection::ExplicitTagRegistryV1{});
  }
};

TEST_F(SessionExplicitTagsTest, MemoryTagsNeedAnActiveAgent) {
  EXPECT_EQ(availability(listed(true, std::nullopt), ExplicitTagId::memory),
            "capability_unavailable");
  EXPECT_EQ(availability(listed(true, std::nullopt), ExplicitTagId::files), "available");

  // A new chat is bound to the general assistant agent.
  const auto chat = new_chat();
  const auto with_agent = listed(true, chat.id);
  EXPECT_EQ(availability(with_agent, ExplicitTagId::memory), "available");
  EXPECT_EQ(with_agent.registry_digest, explicit_tags::explicit_tag_registry_digest());
  exec("UPDATE agents SET archived_at_ms = 5 WHERE agent_id = (SELECT agent_id FROM "
       "chat_session_agents WHERE session_id = '" + chat.id + "')");
  EXPECT_EQ(availability(listed(true, chat.id), ExplicitTagId::memory), "capability_unavailable");
}

TEST_F(SessionExplicitTagsTest, GoogleTagsNeedTheAccountAndNoAirGap) {
  for (const ExplicitTagId tag : {ExplicitTagId::google, ExplicitTagId::gmail,
                                  ExplicitTagId::drive}) {
    EXPECT_EQ(availability(listed(true, std::nullopt), tag), "available");
    EXPECT_EQ(availability(listed(false, std::nullopt), tag), "capability_unavailable");
  }
  network::airgap::AIR_GAP_MODE.store(true);
  const auto air_gapped = listed(true, std::nullopt);
  EXPECT_EQ(availability(air_gapped, ExplicitTagId::gmail), "air_gap_enabled");
  EXPECT_EQ(availability(air_gapped, ExplicitTagId::search), "air_gap_enabled");
  EXPECT_EQ(availability(air_gapped, ExplicitTagId::mail), "available");
}

TEST_F(SessionExplicitTagsTest, AnUnknownSessionIsTheStoresError) {
  auto registry = session_explicit_tags(store(), every_tag_manifest(), true, "chat_no_such_chat");
  ASSERT_FALSE(registry);
  EXPECT_EQ(registry.error().stage, "mod_tags");
}

}  // namespace
}  // namespace vask::turns::pipeline
