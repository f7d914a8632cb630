#include "data/store/profile/security_store.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "data/store/mutation_fixture.hpp"
#include "data/store/profile/profile_store.hpp"

namespace vask::data::store {
namespace {

using testing::MutationStoreTest;

class SecurityStoreTest : public MutationStoreTest {
 protected:
  MutationOutcome<EnterpriseSecurityStatus> switch_air_gap(std::string operation_id, bool on) {
    return save_air_gap_mode(store(), SetAirGapModeRequest{std::move(operation_id), on});
  }
};

void break_lock(foundation::PlainMutex& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("fault while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

TEST_F(SecurityStoreTest, AirGapSwitchesThroughTheJournal) {
  auto fresh = get_enterprise_security_status(store());
  ASSERT_TRUE(fresh.has_value()) << fresh.error().text();
  EXPECT_EQ(*fresh, (EnterpriseSecurityStatus{false, false, false, false, "Automatic", 0}));

  auto on = switch_air_gap("op-air-1", true);
  ASSERT_TRUE(on.has_value()) << on.error().text();
  const std::int64_t at = on->receipt.committed_at_ms;
  EXPECT_EQ(on->value, (EnterpriseSecurityStatus{true, true, true, true, "ActiveOnDevice", at}));
  EXPECT_EQ(get_enterprise_security_status(store()), on->value);

  auto replay = switch_air_gap(" op-air-1 ", true);
  ASSERT_TRUE(replay.has_value()) << replay.error().text();
  EXPECT_TRUE(replay->receipt.replayed);
  EXPECT_EQ(replay->value.updated_at_ms, at);

  auto conflict = switch_air_gap("op-air-1", false);
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().code, kDataOperationConflict);

  // The same state under a new id still writes.
  auto second = switch_air_gap("op-air-2", true);
  ASSERT_TRUE(second.has_value()) << second.error().text();
  EXPECT_FALSE(second->receipt.replayed);
  EXPECT_EQ(count("data_mutations"), "2");

  auto off = switch_air_gap("op-air-3", false);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(get_enterprise_security_status(store())->routing_target, "Automatic");

  exec("DELETE FROM enterprise_security_settings");
  auto missing = get_enterprise_security_status(store());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), NativeDataError::not_found("enterprise_security_settings"));
  auto unsaved = switch_air_gap("op-air-4", true);
  ASSERT_FALSE(unsaved.has_value());
  EXPECT_EQ(unsaved.error().code, kDataNotFound);
  EXPECT_EQ(count("data_mutations"), "3");
}

bool is_version4_uuid(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (id[i] == '-')) return false;
    if (!hyphen && std::string_view("0123456789abcdef").find(id[i]) == std::string_view::npos) {
      return false;
    }
  }
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

TEST_F(SecurityStoreTest, ClientIdLivesOnlyWhileAnalyticsIsOn) {
  auto while_off = anonymous_telemetry_client_id(store());
  ASSERT_TRUE(while_off.has_value()) << while_off.error().text();
  EXPECT_EQ(*while_off, std::nullopt);
  EXPECT_EQ(count("anonymous_telemetry_preferences"), "0");

  ASSERT_TRUE(set_analytics_enabled(store(), true).has_value());
  EXPECT_EQ(count("anonymous_telemetry_preferences"), "0");
  auto first = anonymous_telemetry_client_id(store());
  auto again = anonymous_telemetry_client_id(store());
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_TRUE(is_version4_uuid(**first)) << **first;
  EXPECT_EQ(*again, *first);

  auto off = set_analytics_enabled(store(), false);
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(off->analytics_enabled);
  EXPECT_EQ(count("anonymous_telemetry_preferences"), "0");

  ASSERT_TRUE(set_analytics_enabled(store(), true).has_value());
  auto renewed = anonymous_telemetry_client_id(store());
  ASSERT_TRUE(renewed.has_value() && renewed->has_value());
  EXPECT_NE(**renewed, **first);
}

TEST_F(SecurityStoreTest, ConsentWithoutItsRowChangesNothing) {
  exec("DELETE FROM analytics_consent");
  auto turned_on = set_analytics_enabled(store(), true);
  ASSERT_TRUE(turned_on.has_value()) << turned_on.error().text();
  EXPECT_FALSE(turned_on->analytics_enabled);
  EXPECT_EQ(count("analytics_consent"), "0");
  auto client = anonymous_telemetry_client_id(store());
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ(*client, std::nullopt);
}

TEST_F(SecurityStoreTest, BrokenTelemetryLockStopsOnlyConsentAndTheClientId) {
  break_lock(store().telemetry_lock());
  const NativeDataError lock_error =
      NativeDataError::make("telemetry_state_failed", "Analytics preference unavailable");
  auto consent = set_analytics_enabled(store(), true);
  ASSERT_FALSE(consent.has_value());
  EXPECT_EQ(consent.error(), lock_error);
  auto client = anonymous_telemetry_client_id(store());
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error(), lock_error);
  EXPECT_TRUE(switch_air_gap("op-after-telemetry", true).has_value());
}

TEST_F(SecurityStoreTest, BrokenWriteLockStopsTheAirGapSwitchButNotConsent) {
  break_lock(store().write_lock());
  auto switched = switch_air_gap("op-after-write", true);
  ASSERT_FALSE(switched.has_value());
  EXPECT_EQ(switched.error().code, kDataLockFailed);
  auto consent = set_analytics_enabled(store(), true);
  ASSERT_TRUE(consent.has_value()) << consent.error().text();
  EXPECT_TRUE(consent->analytics_enabled);
}

}  // namespace
}  // namespace vask::data::store
