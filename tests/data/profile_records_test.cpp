#include "data/profile_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::data {
namespace {

using foundation::Json;
using foundation::read_json_value;
using foundation::write_json_value;

constexpr const char* kEmptyPersonalization =
    R"({"pronouns":"","roleAndWork":"","background":"","timezone":"","languages":"",)"
    R"("expertise":"","interests":"","priorities":"","currentProjects":"","vaskContext":"",)"
    R"("responseGuidance":"","defaultTone":"","responseLength":"","formattingStyle":"",)"
    R"("boundaries":""})";

// A stored profile with its keys out of order and one key the record does not know.
Json stored_profile() {
  return Json::parse(R"({"updatedAtMs":1700000000000,"localeId":"en-US","appearance":"light",
      "cloudPermitted":true,"personalization":{"pronouns":"they","boundaries":"no jokes"},
      "schemaVersion":1,"analyticsEnabled":true,"defaultProviderId":"acme","defaultModelId":"m1",
      "displayName":null,"legacyTheme":"blue"})");
}

TEST(ProfileRecordsTest, ProfileSettingsWritesEveryKeyInItsFixedOrder) {
  const auto profile = read_json_value<ProfileSettings>(stored_profile());
  ASSERT_TRUE(profile) << profile.error().message;

  EXPECT_EQ(write_json_value(*profile).dump(),
            R"({"analyticsEnabled":true,"schemaVersion":1,"displayName":null,"localeId":"en-US",)"
            R"("appearance":"creme","cloudPermitted":true,"defaultProviderId":"acme",)"
            R"("defaultModelId":"m1","personalization":{"pronouns":"they","roleAndWork":"",)"
            R"("background":"","timezone":"","languages":"","expertise":"","interests":"",)"
            R"("priorities":"","currentProjects":"","vaskContext":"","responseGuidance":"",)"
            R"("defaultTone":"","responseLength":"","formattingStyle":"","boundaries":"no jokes"},)"
            R"("updatedAtMs":1700000000000})");
  EXPECT_EQ(read_json_value<ProfileSettings>(write_json_value(*profile)), profile);
}

TEST(ProfileRecordsTest, ProfileSettingsDefaultsOnlyAnalyticsAndDisplayName) {
  Json without_optional_keys = stored_profile();
  without_optional_keys.erase("analyticsEnabled");
  without_optional_keys.erase("displayName");
  const auto profile = read_json_value<ProfileSettings>(without_optional_keys);
  ASSERT_TRUE(profile) << profile.error().message;
  EXPECT_FALSE(profile->analytics_enabled);
  EXPECT_EQ(profile->display_name, std::nullopt);

  Json without_personalization = stored_profile();
  without_personalization.erase("personalization");
  const auto refused = read_json_value<ProfileSettings>(without_personalization);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "missing field `personalization`");
}

TEST(ProfileRecordsTest, PersonalizationReadsAbsentKeysAsEmptyButRefusesNonStrings) {
  const auto empty = read_json_value<ProfilePersonalization>(Json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, ProfilePersonalization{});
  EXPECT_EQ(write_json_value(*empty).dump(), kEmptyPersonalization);

  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {R"({"pronouns":5})", "invalid type: integer `5`, expected a string"},
      {R"({"pronouns":null})", "invalid type: null, expected a string"},
  };
  for (const Case& c : cases) {
    const auto refused = read_json_value<ProfilePersonalization>(Json::parse(c.input));
    ASSERT_FALSE(refused) << c.input;
    EXPECT_EQ(refused.error().message, c.message);
  }
}

TEST(ProfileRecordsTest, AppearanceAcceptsLightAsCremeAndNothingElseBesideItsNames) {
  EXPECT_EQ(read_json_value<Appearance>("light"), Appearance::creme);
  EXPECT_EQ(write_json_value(Appearance::creme), "creme");
  const auto capitalised = read_json_value<Appearance>("Cool");
  ASSERT_FALSE(capitalised);
  EXPECT_EQ(capitalised.error().message,
            "unknown variant `Cool`, expected one of `cool`, `creme`, `light`, `system`, `dark`");

  EXPECT_EQ(parse_appearance("light"), Appearance::creme);
  EXPECT_EQ(parse_appearance("system"), Appearance::system);
  EXPECT_EQ(parse_appearance("Dark"),
            std::unexpected(NativeDataError::corrupt("profile_settings", "appearance")));
}

TEST(ProfileRecordsTest, SaveRequestIsClosedAndDefaultsPersonalization) {
  const auto request = read_json_value<SaveProfileSettingsRequest>(Json::parse(
      R"({"operationId":"op-1","localeId":"de-DE","appearance":"dark","cloudPermitted":false})"));
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(*request, (SaveProfileSettingsRequest{"op-1", std::nullopt, "de-DE", Appearance::dark,
                                                  false, std::nullopt, std::nullopt, {}}));

  for (const char* key : {"analyticsEnabled", "updatedAtMs"}) {
    Json input = write_json_value(*request);
    input[key] = 0;
    const auto refused = read_json_value<SaveProfileSettingsRequest>(input);
    ASSERT_FALSE(refused) << key;
    EXPECT_EQ(refused.error().message,
              std::string("unknown field `") + key +
                  "`, expected one of `operationId`, `displayName`, `localeId`, `appearance`, "
                  "`cloudPermitted`, `defaultProviderId`, `defaultModelId`, `personalization`");
  }
}

TEST(ProfileRecordsTest, SecurityStatusRoundTripsForBothModes) {
  const EnterpriseSecurityStatus statuses[] = {
      {true, true, true, true, "ActiveOnDevice", 1700000000000},
      {false, false, false, false, "Automatic", 0},
  };
  for (const EnterpriseSecurityStatus& status : statuses) {
    EXPECT_EQ(read_json_value<EnterpriseSecurityStatus>(write_json_value(status)), status);
  }
  EXPECT_EQ(write_json_value(statuses[0]).dump(),
            R"({"airGapMode":true,"cloudTransportsBlocked":true,"webSearchBlocked":true,)"
            R"("remoteIntegrationsBlocked":true,"routingTarget":"ActiveOnDevice",)"
            R"("updatedAtMs":1700000000000})");

  Json without_target = write_json_value(statuses[1]);
  without_target.erase("routingTarget");
  const auto refused = read_json_value<EnterpriseSecurityStatus>(without_target);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "missing field `routingTarget`");
}

TEST(ProfileRecordsTest, SetAirGapModeRequestReadsItsTwoKeysOnly) {
  const Json input = Json::parse(R"({"enabled":true,"operationId":"o"})");
  EXPECT_EQ(read_json_value<SetAirGapModeRequest>(input), (SetAirGapModeRequest{"o", true}));

  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {R"({"operationId":"o","enabled":true,"force":true})",
       "unknown field `force`, expected `operationId` or `enabled`"},
      {R"({"operationId":"o"})", "missing field `enabled`"},
      {R"({"operationId":"o","enabled":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"(["o"])", "invalid length 1, expected struct SetAirGapModeRequest with 2 elements"},
  };
  for (const Case& c : cases) {
    const auto refused = read_json_value<SetAirGapModeRequest>(Json::parse(c.input));
    ASSERT_FALSE(refused) << c.input;
    EXPECT_EQ(refused.error().message, c.message);
  }
}

}  // namespace
}  // namespace vask::data
