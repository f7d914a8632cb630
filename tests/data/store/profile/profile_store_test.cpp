#include "data/store/profile/profile_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "data/store/mutation_fixture.hpp"
#include "data/store/profile/security_store.hpp"

namespace vask::data::store {
namespace {

using testing::MutationStoreTest;

SaveProfileSettingsRequest base_request(std::string operation_id) {
  SaveProfileSettingsRequest request;
  request.operation_id = std::move(operation_id);
  request.locale_id = "en-US";
  return request;
}

class ProfileStoreTest : public MutationStoreTest {};

TEST_F(ProfileStoreTest, FreshDatabaseReadsAsTheSeededProfile) {
  auto profile = get_profile_settings(store());
  ASSERT_TRUE(profile.has_value()) << profile.error().text();
  const ProfileSettings seeded{.analytics_enabled = false,
                               .schema_version = 1,
                               .display_name = std::nullopt,
                               .locale_id = "en-US",
                               .appearance = Appearance::cool,
                               .cloud_permitted = false,
                               .default_provider_id = std::nullopt,
                               .default_model_id = std::nullopt,
                               .personalization = {},
                               .updated_at_ms = 0};
  EXPECT_EQ(*profile, seeded);
}

struct InvalidSave {
  const char* name;
  std::function<void(SaveProfileSettingsRequest&)> change;
  const char* field;
  const char* diagnostic;  // null: only the code and field are checked
};

TEST_F(ProfileStoreTest, InvalidFieldsAreRefusedAndNothingIsWritten) {
  const InvalidSave cases[] = {
      {"blank name", [](auto& r) { r.display_name = "   "; }, "displayName", nullptr},
      {"empty name", [](auto& r) { r.display_name = ""; }, "displayName", nullptr},
      {"locale with space", [](auto& r) { r.locale_id = "en US"; }, "localeId",
       "locale id must be a static locale identifier"},
      {"locale with dot", [](auto& r) { r.locale_id = "en.US"; }, "localeId",
       "locale id must be a static locale identifier"},
      {"locale of 33", [](auto& r) { r.locale_id = std::string(33, 'a'); }, "localeId", nullptr},
      {"blank provider",
       [](auto& r) {
         r.default_provider_id = "   ";
         r.default_model_id = "m";
       },
       "defaultProviderId", nullptr},
      {"provider only", [](auto& r) { r.default_provider_id = "openai"; }, "defaultProviderId",
       "provider and model defaults must be set or cleared together"},
      {"model only", [](auto& r) { r.default_model_id = "gpt"; }, "defaultProviderId",
       "provider and model defaults must be set or cleared together"},
      {"pronouns 81 bytes", [](auto& r) { r.personalization.pronouns = std::string(81, 'x'); },
       "pronouns", "profile field is invalid"},
      {"27 three-byte characters",
       [](auto& r) {
         std::string text;
         for (int i = 0; i < 27; ++i) text += "\xE2\x82\xAC";
         r.personalization.pronouns = text;
       },
       "pronouns", "profile field is invalid"},
      {"carriage return", [](auto& r) { r.personalization.background = "a\rb"; }, "background",
       "profile field is invalid"},
      {"delete character",
       [](auto& r) {
         r.personalization.interests =
             "a\x7F"
             "b";
       },
       "interests", "profile field is invalid"},
      {"next line U+0085",
       [](auto& r) {
         r.personalization.boundaries =
             "a\xC2\x85"
             "b";
       },
       "boundaries", "profile field is invalid"},
  };
  for (const InvalidSave& c : cases) {
    SCOPED_TRACE(c.name);
    SaveProfileSettingsRequest request = base_request("op-invalid");
    c.change(request);
    auto saved = save_profile_settings(store(), request);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().code, "data_invalid_field");
    EXPECT_EQ(saved.error().entity_kind, "profile_settings");
    EXPECT_EQ(saved.error().field_name, c.field);
    if (c.diagnostic != nullptr) {
      EXPECT_EQ(saved.error().diagnostic, c.diagnostic);
    }
  }
  EXPECT_EQ(count("data_mutations"), "0");
  EXPECT_EQ(scalar("SELECT updated_at_ms FROM profile_settings"), "0");

  auto bad_operation = save_profile_settings(store(), base_request("bad id!"));
  ASSERT_FALSE(bad_operation.has_value());
  EXPECT_EQ(bad_operation.error().code, "data_invalid_operation_id");
}

TEST_F(ProfileStoreTest, AcceptedValuesAreStoredNormalised) {
  SaveProfileSettingsRequest request = base_request("op-accept");
  request.display_name = "  Ada  ";
  request.locale_id = " zh_TW ";
  request.appearance = Appearance::dark;
  request.cloud_permitted = true;
  request.default_provider_id = " openai ";
  request.default_model_id = "gpt-5";
  request.personalization.pronouns = std::string(80, 'p');
  request.personalization.role_and_work = "  engineer  ";
  request.personalization.timezone = "   ";
  request.personalization.background = "line one\n\tline two";
  request.personalization.interests =
      "\xC2\xA0"
      "chess\xC2\xA0"
      "go\xC2\xA0";

  auto saved = save_profile_settings(store(), request);
  ASSERT_TRUE(saved.has_value()) << saved.error().text();
  const ProfileSettings& profile = saved->value;
  EXPECT_EQ(profile.display_name, "Ada");
  EXPECT_EQ(profile.locale_id, "zh_TW");
  EXPECT_EQ(profile.appearance, Appearance::dark);
  EXPECT_TRUE(profile.cloud_permitted);
  EXPECT_EQ(profile.default_provider_id, "openai");
  EXPECT_EQ(profile.default_model_id, "gpt-5");
  EXPECT_EQ(profile.personalization.pronouns, std::string(80, 'p'));
  EXPECT_EQ(profile.personalization.role_and_work, "engineer");
  EXPECT_EQ(profile.personalization.timezone, "");
  EXPECT_EQ(profile.personalization.background, "line one\n\tline two");
  EXPECT_EQ(profile.personalization.interests, "chess\xC2\xA0go");
  EXPECT_EQ(profile.updated_at_ms, saved->receipt.committed_at_ms);
  EXPECT_EQ(scalar("SELECT updated_at_ms FROM profile_personalization"),
            std::to_string(saved->receipt.committed_at_ms));

  auto read = get_profile_settings(store());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, profile);

  // A null name and null defaults clear what was set.
  auto cleared = save_profile_settings(store(), base_request("op-clear"));
  ASSERT_TRUE(cleared.has_value()) << cleared.error().text();
  EXPECT_EQ(cleared->value.display_name, std::nullopt);
  EXPECT_EQ(cleared->value.default_provider_id, std::nullopt);
  EXPECT_EQ(cleared->value.default_model_id, std::nullopt);
}

TEST_F(ProfileStoreTest, RepeatsReplayAndAnotherRequestConflicts) {
  SaveProfileSettingsRequest request = base_request("op-repeat");
  request.personalization.pronouns = "they";
  auto first = save_profile_settings(store(), request);
  ASSERT_TRUE(first.has_value()) << first.error().text();

  request.locale_id = "  en-US\t";
  request.personalization.pronouns = "  they ";
  auto again = save_profile_settings(store(), request);
  ASSERT_TRUE(again.has_value()) << again.error().text();
  EXPECT_TRUE(again->receipt.replayed);
  EXPECT_EQ(again->receipt.receipt_id, first->receipt.receipt_id);
  EXPECT_EQ(again->value, first->value);
  EXPECT_EQ(count("data_mutations"), "1");

  request.locale_id = "fr-FR";
  auto other = save_profile_settings(store(), request);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().code, kDataOperationConflict);
}

TEST_F(ProfileStoreTest, MissingOrOddRowsReadAsTheyShould) {
  exec("DELETE FROM profile_personalization");
  auto without = get_profile_settings(store());
  ASSERT_TRUE(without.has_value()) << without.error().text();
  EXPECT_EQ(without->personalization, ProfilePersonalization{});

  SaveProfileSettingsRequest request = base_request("op-recreate");
  request.personalization.languages = "en, de";
  ASSERT_TRUE(save_profile_settings(store(), request).has_value());
  EXPECT_EQ(scalar("SELECT languages FROM profile_personalization WHERE singleton=1"), "en, de");

  // Older databases may still hold "light"; the table's check no longer admits it.
  exec(
      "PRAGMA ignore_check_constraints=ON; UPDATE profile_settings SET appearance='light'; "
      "PRAGMA ignore_check_constraints=OFF");
  auto light = get_profile_settings(store());
  ASSERT_TRUE(light.has_value()) << light.error().text();
  EXPECT_EQ(light->appearance, Appearance::creme);

  exec(
      "PRAGMA ignore_check_constraints=ON; UPDATE profile_settings SET appearance='neon'; "
      "PRAGMA ignore_check_constraints=OFF");
  auto unknown = get_profile_settings(store());
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().code, kDataStorageFailed);
  EXPECT_NE(unknown.error().diagnostic.find("appearance"), std::string::npos);

  exec("DELETE FROM profile_settings");
  auto missing = get_profile_settings(store());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, kDataNotFound);
}

TEST_F(ProfileStoreTest, ConsentChangeShowsWithoutTouchingTheUpdateTime) {
  ASSERT_TRUE(save_profile_settings(store(), base_request("op-time")).has_value());
  const std::string saved_at = scalar("SELECT updated_at_ms FROM profile_settings").value_or("");
  auto changed = set_analytics_enabled(store(), true);
  ASSERT_TRUE(changed.has_value()) << changed.error().text();
  EXPECT_TRUE(changed->analytics_enabled);
  EXPECT_EQ(std::to_string(changed->updated_at_ms), saved_at);
  auto read = get_profile_settings(store());
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->analytics_enabled);
}

// Every file of the data root, as bytes: the database and whatever journal files sit beside it.
std::string data_root_bytes(const std::filesystem::path& root) {
  std::string bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

TEST_F(ProfileStoreTest, SavedNameIsNotReadableInTheFiles) {
  const std::string name = "Quintessa Marlowe-Fairbanks";
  SaveProfileSettingsRequest request = base_request("op-secret-name");
  request.display_name = name;
  ASSERT_TRUE(save_profile_settings(store(), request).has_value());
  exec("PRAGMA wal_checkpoint(TRUNCATE)");
  const std::string bytes = data_root_bytes(store().database_path().parent_path());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(name), std::string::npos);
  EXPECT_EQ(bytes.find("Quintessa"), std::string::npos);
}

}  // namespace
}  // namespace vask::data::store
