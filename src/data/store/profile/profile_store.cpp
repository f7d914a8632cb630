#include "data/store/profile/profile_store.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::data::store {

namespace {

constexpr const char* kSelectProfile =
    "SELECT p.schema_version,p.display_name,p.locale_id,p.appearance,p.cloud_permitted,"
    "p.default_provider_id,p.default_model_id,p.updated_at_ms,"
    "COALESCE(x.pronouns,''),COALESCE(x.role_and_work,''),COALESCE(x.background,''),"
    "COALESCE(x.timezone,''),COALESCE(x.languages,''),COALESCE(x.expertise,''),"
    "COALESCE(x.interests,''),COALESCE(x.priorities,''),COALESCE(x.current_projects,''),"
    "COALESCE(x.vask_context,''),COALESCE(x.response_guidance,''),COALESCE(x.default_tone,''),"
    "COALESCE(x.response_length,''),COALESCE(x.formatting_style,''),COALESCE(x.boundaries,''),"
    "COALESCE((SELECT analytics_enabled FROM analytics_consent WHERE singleton=1),0) "
    "FROM profile_settings p LEFT JOIN profile_personalization x ON x.singleton=p.singleton "
    "WHERE p.singleton=1";

constexpr const char* kUpdateProfile =
    "UPDATE profile_settings SET display_name=?1,locale_id=?2,appearance=?3,cloud_permitted=?4,"
    "default_provider_id=?5,default_model_id=?6,updated_at_ms=?7 WHERE singleton=1";

constexpr const char* kUpsertPersonalization =
    "INSERT INTO profile_personalization(singleton,pronouns,role_and_work,background,timezone,"
    "languages,expertise,interests,priorities,current_projects,vask_context,response_guidance,"
    "default_tone,response_length,formatting_style,boundaries,updated_at_ms)\n"
    "VALUES(1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)\n"
    "ON CONFLICT(singleton) DO UPDATE SET pronouns=excluded.pronouns,"
    "role_and_work=excluded.role_and_work,background=excluded.background,"
    "timezone=excluded.timezone,languages=excluded.languages,expertise=excluded.expertise,"
    "interests=excluded.interests,priorities=excluded.priorities,"
    "current_projects=excluded.current_projects,vask_context=excluded.vask_context,"
    "response_guidance=excluded.response_guidance,default_tone=excluded.default_tone,"
    "response_length=excluded.response_length,formatting_style=excluded.formatting_style,"
    "boundaries=excluded.boundaries,updated_at_ms=excluded.updated_at_ms";

struct PersonalizationField {
  std::string ProfilePersonalization::*member;
  std::string_view key;
  std::size_t max_bytes;
};

// In the order of the record's keys, which is also the order of the columns.
constexpr std::array<PersonalizationField, 15> kPersonalizationFields{{
    {&ProfilePersonalization::pronouns, "pronouns", 80},
    {&ProfilePersonalization::role_and_work, "roleAndWork", 240},
    {&ProfilePersonalization::background, "background", 1200},
    {&ProfilePersonalization::timezone, "timezone", 80},
    {&ProfilePersonalization::languages, "languages", 240},
    {&ProfilePersonalization::expertise, "expertise", 600},
    {&ProfilePersonalization::interests, "interests", 600},
    {&ProfilePersonalization::priorities, "priorities", 600},
    {&ProfilePersonalization::current_projects, "currentProjects", 1200},
    {&ProfilePersonalization::vask_context, "vaskContext", 2400},
    {&ProfilePersonalization::response_guidance, "responseGuidance", 1200},
    {&ProfilePersonalization::default_tone, "defaultTone", 120},
    {&ProfilePersonalization::response_length, "responseLength", 120},
    {&ProfilePersonalization::formatting_style, "formattingStyle", 240},
    {&ProfilePersonalization::boundaries, "boundaries", 1200},
}};

constexpr int kFirstPersonalizationColumn = 8;

bool is_forbidden_control(unsigned char byte, unsigned char next) {
  if (byte < 0x20) return byte != '\t' && byte != '\n';
  if (byte == 0x7F) return true;
  // U+0080 to U+009F are encoded as C2 80 to C2 9F.
  return byte == 0xC2 && next >= 0x80 && next <= 0x9F;
}

bool is_static_locale(std::string_view locale) {
  for (char c : locale) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

NativeDataError invalid_profile_field(std::string_view field, std::string_view diagnostic) {
  return NativeDataError::field(kDataInvalidField, kProfileEntityKind, field, diagnostic);
}

// The request after validation; what the write body stores and the journal digests.
struct NormalizedProfile {
  std::optional<std::string> display_name;
  std::string locale_id;
  Appearance appearance = Appearance::cool;
  bool cloud_permitted = false;
  std::optional<std::string> default_provider_id;
  std::optional<std::string> default_model_id;
  ProfilePersonalization personalization;
};

std::expected<std::optional<std::string>, NativeDataError> normalize_optional_identifier(
    const std::optional<std::string>& value, std::size_t max_chars, std::string_view field) {
  if (!value) return std::optional<std::string>();
  NormalizedText normalized = normalize_identifier(*value, max_chars, kProfileEntityKind, field);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return std::optional<std::string>(std::move(*normalized));
}

std::expected<NormalizedProfile, NativeDataError> normalize_request(
    const SaveProfileSettingsRequest& request) {
  NormalizedProfile profile;
  if (request.display_name) {
    NormalizedText name =
        normalize_required(*request.display_name, 120, kProfileEntityKind, "displayName");
    if (!name) return std::unexpected(std::move(name.error()));
    profile.display_name = std::move(*name);
  }
  NormalizedText locale = normalize_required(request.locale_id, 32, kProfileEntityKind, "localeId");
  if (!locale) return std::unexpected(std::move(locale.error()));
  if (!is_static_locale(*locale)) {
    return std::unexpected(invalid_profile_field("localeId", kLocaleDiagnostic));
  }
  profile.locale_id = std::move(*locale);
  profile.appearance = request.appearance;
  profile.cloud_permitted = request.cloud_permitted;

  auto provider =
      normalize_optional_identifier(request.default_provider_id, 120, "defaultProviderId");
  if (!provider) return std::unexpected(std::move(provider.error()));
  auto model = normalize_optional_identifier(request.default_model_id, 240, "defaultModelId");
  if (!model) return std::unexpected(std::move(model.error()));
  auto personalization = normalize_profile_personalization(request.personalization);
  if (!personalization) return std::unexpected(std::move(personalization.error()));
  if (provider->has_value() != model->has_value()) {
    return std::unexpected(
        invalid_profile_field("defaultProviderId", kProviderModelPairDiagnostic));
  }
  profile.default_provider_id = std::move(*provider);
  profile.default_model_id = std::move(*model);
  profile.personalization = std::move(*personalization);
  return profile;
}

foundation::Json optional_text_json(const std::optional<std::string>& text) {
  return text ? foundation::Json(*text) : foundation::Json(nullptr);
}

// The value the journal digests: the normalised inputs, without the operation id.
foundation::Json request_value(const NormalizedProfile& profile) {
  foundation::Json value = foundation::Json::object();
  value["displayName"] = optional_text_json(profile.display_name);
  value["localeId"] = profile.locale_id;
  value["appearance"] = std::string(foundation::enum_text(profile.appearance));
  value["cloudPermitted"] = profile.cloud_permitted;
  value["defaultProviderId"] = optional_text_json(profile.default_provider_id);
  value["defaultModelId"] = optional_text_json(profile.default_model_id);
  value["personalization"] = foundation::write_json_value(profile.personalization);
  return value;
}

std::expected<ProfileSettings, NativeDataError> write_profile(const NormalizedProfile& profile,
                                                              const MutationContext& context) {
  const std::string appearance(foundation::enum_text(profile.appearance));
  const std::int64_t cloud = profile.cloud_permitted ? 1 : 0;
  if (auto updated =
          update_one(context.connection, kUpdateProfile, kProfileEntityKind, profile.display_name,
                     profile.locale_id, appearance, cloud, profile.default_provider_id,
                     profile.default_model_id, context.now_ms);
      !updated) {
    return std::unexpected(std::move(updated.error()));
  }
  SqlResult<Statement> upsert = context.connection.prepare(kUpsertPersonalization);
  if (!upsert) return std::unexpected(upsert.error().storage());
  const ProfilePersonalization& texts = profile.personalization;
  SqlStatus ran;
  for (std::size_t i = 0; i < kPersonalizationFields.size() && ran; ++i) {
    ran = upsert->bind(static_cast<int>(i) + 1, texts.*kPersonalizationFields[i].member);
  }
  if (ran) ran = upsert->bind(16, context.now_ms);
  if (ran) ran = upsert->execute();
  if (!ran) return std::unexpected(ran.error().storage());
  return select_profile_settings(context.connection);
}

}  // namespace

SqlResult<ProfileSettings> profile_settings_row(const Statement& row) {
  SqlResult<std::string> appearance_name = row.column_text(3);
  if (!appearance_name) return std::unexpected(std::move(appearance_name.error()));
  SqlResult<std::uint64_t> schema_version = row.column_u64(0);
  if (!schema_version) return std::unexpected(std::move(schema_version.error()));
  if (*schema_version > std::numeric_limits<std::uint16_t>::max()) {
    return std::unexpected(SqlError::conversion(0, "u16", "integer out of range"));
  }
  SqlResult<std::optional<std::string>> display_name = row.column_optional_text(1);
  if (!display_name) return std::unexpected(std::move(display_name.error()));
  SqlResult<std::string> locale = row.column_text(2);
  if (!locale) return std::unexpected(std::move(locale.error()));
  std::expected<Appearance, NativeDataError> appearance = parse_appearance(*appearance_name);
  if (!appearance) return std::unexpected(sql_decode_error(appearance.error()));
  SqlResult<std::int64_t> cloud = row.column_i64(4);
  if (!cloud) return std::unexpected(std::move(cloud.error()));
  SqlResult<std::int64_t> analytics = row.column_i64(23);
  if (!analytics) return std::unexpected(std::move(analytics.error()));
  SqlResult<std::optional<std::string>> provider = row.column_optional_text(5);
  if (!provider) return std::unexpected(std::move(provider.error()));
  SqlResult<std::optional<std::string>> model = row.column_optional_text(6);
  if (!model) return std::unexpected(std::move(model.error()));

  ProfileSettings settings;
  for (std::size_t i = 0; i < kPersonalizationFields.size(); ++i) {
    SqlResult<std::string> text =
        row.column_text(kFirstPersonalizationColumn + static_cast<int>(i));
    if (!text) return std::unexpected(std::move(text.error()));
    settings.personalization.*kPersonalizationFields[i].member = std::move(*text);
  }
  SqlResult<std::int64_t> updated_at = row.column_i64(7);
  if (!updated_at) return std::unexpected(std::move(updated_at.error()));

  settings.analytics_enabled = *analytics != 0;
  settings.schema_version = static_cast<std::uint16_t>(*schema_version);
  settings.display_name = std::move(*display_name);
  settings.locale_id = std::move(*locale);
  settings.appearance = *appearance;
  settings.cloud_permitted = *cloud != 0;
  settings.default_provider_id = std::move(*provider);
  settings.default_model_id = std::move(*model);
  settings.updated_at_ms = *updated_at;
  return settings;
}

std::expected<ProfileSettings, NativeDataError> select_profile_settings(Connection& connection) {
  SqlResult<ProfileSettings> settings =
      query_single_row(connection, kSelectProfile, profile_settings_row);
  if (settings) return std::move(*settings);
  if (settings.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kProfileEntityKind));
  }
  return std::unexpected(settings.error().storage());
}

std::expected<ProfileSettings, NativeDataError> get_profile_settings(const DataStore& store) {
  return with_connection(
      store, [](Connection& connection) { return select_profile_settings(connection); });
}

NormalizedText normalize_profile_personalization_field(std::string_view value,
                                                       std::size_t max_bytes,
                                                       std::string_view key) {
  const std::string_view trimmed = foundation::trim_white_space(value);
  if (trimmed.size() > max_bytes) {
    return std::unexpected(invalid_profile_field(key, kProfileFieldInvalidDiagnostic));
  }
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(trimmed[i]);
    const unsigned char next =
        i + 1 < trimmed.size() ? static_cast<unsigned char>(trimmed[i + 1]) : '\0';
    if (is_forbidden_control(byte, next)) {
      return std::unexpected(invalid_profile_field(key, kProfileFieldInvalidDiagnostic));
    }
  }
  return std::string(trimmed);
}

std::expected<ProfilePersonalization, NativeDataError> normalize_profile_personalization(
    const ProfilePersonalization& personalization) {
  ProfilePersonalization normalized;
  for (const PersonalizationField& field : kPersonalizationFields) {
    NormalizedText text = normalize_profile_personalization_field(personalization.*field.member,
                                                                  field.max_bytes, field.key);
    if (!text) return std::unexpected(std::move(text.error()));
    normalized.*field.member = std::move(*text);
  }
  return normalized;
}

MutationOutcome<ProfileSettings> save_profile_settings(const DataStore& store,
                                                       const SaveProfileSettingsRequest& request) {
  NormalizedText operation_id = validate_operation_id(request.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  std::expected<NormalizedProfile, NativeDataError> profile = normalize_request(request);
  if (!profile) return std::unexpected(std::move(profile.error()));
  return mutate_existing<ProfileSettings>(
      store, *operation_id, "profile_settings.save", kProfileEntityKind, "profile",
      request_value(*profile),
      [&profile](const MutationContext& context) { return write_profile(*profile, context); });
}

}  // namespace vask::data::store
