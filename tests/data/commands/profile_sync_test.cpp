#include "data/commands/profile_sync.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/store/profile/profile_store.hpp"
#include "data/store/providers/cloud_connection_store.hpp"
#include "data/store/providers/provider_store.hpp"
#include "data/store/store_fixture.hpp"
#include "provider_catalog/built_in_providers.hpp"
#include "support/temp_dir.hpp"

namespace vask::data::commands {
namespace {

TEST(ProfileSyncTest, AStartupStoreThatCannotRecordTheChoiceFailsTheCallButKeepsTheProfile) {
  store::store_test::StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store.has_value()) << store.error().text();
  auto provider = store::provider_store::upsert_custom_cloud_provider(
      *store, "Loopback", "http://127.0.0.1:9/v1", {"loop-a", "loop-b"});
  ASSERT_TRUE(provider.has_value()) << provider.error().text();
  ASSERT_TRUE(store::cloud_connection_store::upsert_cloud_model_connection(
                  *store, provider->provider_id, "loop-a", std::string(64, 'a'))
                  .has_value());
  // No agreement accepted in this setup journey, so it refuses any cloud choice.
  test_support::TempDir startup_root;
  const startup::StartupStore startup(
      startup_root.path(), std::make_shared<provider_catalog::BuiltInProviderDirectory>());
  SaveProfileSettingsRequest request;
  request.operation_id = "op-profile";
  request.locale_id = "en-GB";
  request.default_provider_id = provider->provider_id;
  request.default_model_id = "loop-b";

  auto saved = save_profile_settings_and_sync(*store, startup, request);

  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), NativeDataError::make(kStartupStateUpdateFailed,
                                                 "accept the current license before setup"));
  auto profile = store::get_profile_settings(*store);
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(profile->default_model_id, "loop-b");
}

}  // namespace
}  // namespace vask::data::commands
