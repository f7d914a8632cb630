// The user's profile and the installation's security state as they travel between the store, the
// mutation journal, the data commands and the interface, with the two requests that change them.
// The written key order of ProfileSettings is part of stored digests and must not change.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "foundation/record.hpp"

namespace vask::data {

// The interface look. "light" is read as creme and written back as "creme".
enum class Appearance { cool, creme, system, dark };

constexpr auto enum_texts(Appearance) {
  using enum Appearance;
  return std::to_array<foundation::EnumText<Appearance>>(
      {{cool, "cool"}, {creme, "creme"}, {creme, "light"}, {system, "system"}, {dark, "dark"}});
}

// A stored appearance text: the JSON names, "light" included; anything else is corrupt as
// profile_settings.appearance.
std::expected<Appearance, NativeDataError> parse_appearance(std::string_view stored);

// Free-text fields that describe the user to the assistant; each absent key reads as empty.
// Their length bounds are the store's to enforce when the profile is saved.
struct ProfilePersonalization {
  std::string pronouns;
  std::string role_and_work;
  std::string background;
  std::string timezone;
  std::string languages;
  std::string expertise;
  std::string interests;
  std::string priorities;
  std::string current_projects;
  std::string vask_context;
  std::string response_guidance;
  std::string default_tone;
  std::string response_length;
  std::string formatting_style;
  std::string boundaries;

  friend bool operator==(const ProfilePersonalization&, const ProfilePersonalization&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProfilePersonalization;
    return open_record("ProfilePersonalization",
                       defaulted(&T::pronouns, "pronouns"),
                       defaulted(&T::role_and_work, "roleAndWork"),
                       defaulted(&T::background, "background"),
                       defaulted(&T::timezone, "timezone"),
                       defaulted(&T::languages, "languages"),
                       defaulted(&T::expertise, "expertise"),
                       defaulted(&T::interests, "interests"),
                       defaulted(&T::priorities, "priorities"),
                       defaulted(&T::current_projects, "currentProjects"),
                       defaulted(&T::vask_context, "vaskContext"),
                       defaulted(&T::response_guidance, "responseGuidance"),
                       defaulted(&T::default_tone, "defaultTone"),
                       defaulted(&T::response_length, "responseLength"),
                       defaulted(&T::formatting_style, "formattingStyle"),
                       defaulted(&T::boundaries, "boundaries"));
  }
};

// The one profile of the installation.
struct ProfileSettings {
  bool analytics_enabled = false;
  std::uint16_t schema_version = 1;
  std::optional<std::string> display_name;
  std::string locale_id;
  Appearance appearance = Appearance::cool;
  bool cloud_permitted = false;
  std::optional<std::string> default_provider_id;  // set together with default_model_id
  std::optional<std::string> default_model_id;
  ProfilePersonalization personalization;
  std::int64_t updated_at_ms = 0;  // 0 for a profile never saved

  friend bool operator==(const ProfileSettings&, const ProfileSettings&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProfileSettings;
    return open_record("ProfileSettings",
                       defaulted(&T::analytics_enabled, "analyticsEnabled"),
                       required(&T::schema_version, "schemaVersion"),
                       optional(&T::display_name, "displayName"),
                       required(&T::locale_id, "localeId"),
                       required(&T::appearance, "appearance"),
                       required(&T::cloud_permitted, "cloudPermitted"),
                       optional(&T::default_provider_id, "defaultProviderId"),
                       optional(&T::default_model_id, "defaultModelId"),
                       required(&T::personalization, "personalization"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// What the interface sends to save the profile; keys it does not declare are refused.
struct SaveProfileSettingsRequest {
  std::string operation_id;
  std::optional<std::string> display_name;
  std::string locale_id;
  Appearance appearance = Appearance::cool;
  bool cloud_permitted = false;
  std::optional<std::string> default_provider_id;
  std::optional<std::string> default_model_id;
  ProfilePersonalization personalization;

  friend bool operator==(const SaveProfileSettingsRequest&,
                         const SaveProfileSettingsRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SaveProfileSettingsRequest;
    return closed_record("SaveProfileSettingsRequest",
                         required(&T::operation_id, "operationId"),
                         optional(&T::display_name, "displayName"),
                         required(&T::locale_id, "localeId"),
                         required(&T::appearance, "appearance"),
                         required(&T::cloud_permitted, "cloudPermitted"),
                         optional(&T::default_provider_id, "defaultProviderId"),
                         optional(&T::default_model_id, "defaultModelId"),
                         defaulted(&T::personalization, "personalization"));
  }
};

// Air-gap mode and what it blocks. The three blocked flags equal air_gap_mode and routing_target
// is "ActiveOnDevice" when it is on, else "Automatic"; the store derives them all from one flag.
struct EnterpriseSecurityStatus {
  bool air_gap_mode = false;
  bool cloud_transports_blocked = false;
  bool web_search_blocked = false;
  bool remote_integrations_blocked = false;
  std::string routing_target;
  std::int64_t updated_at_ms = 0;  // when air-gap mode was last switched; 0 if never

  friend bool operator==(const EnterpriseSecurityStatus&,
                         const EnterpriseSecurityStatus&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = EnterpriseSecurityStatus;
    return open_record("EnterpriseSecurityStatus",
                       required(&T::air_gap_mode, "airGapMode"),
                       required(&T::cloud_transports_blocked, "cloudTransportsBlocked"),
                       required(&T::web_search_blocked, "webSearchBlocked"),
                       required(&T::remote_integrations_blocked, "remoteIntegrationsBlocked"),
                       required(&T::routing_target, "routingTarget"),
                       required(&T::updated_at_ms, "updatedAtMs"));
  }
};

// What the interface sends to switch air-gap mode; keys it does not declare are refused.
struct SetAirGapModeRequest {
  std::string operation_id;
  bool enabled = false;

  friend bool operator==(const SetAirGapModeRequest&, const SetAirGapModeRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SetAirGapModeRequest;
    return closed_record("SetAirGapModeRequest",
                         required(&T::operation_id, "operationId"),
                         required(&T::enabled, "enabled"));
  }
};

}  // namespace vask::data
