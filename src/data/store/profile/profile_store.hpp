// The installation's one user profile: the singleton rows of profile_settings and
// profile_personalization, read together with the analytics consent flag, and the journaled save
// that validates, normalises and writes both rows at once.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "data/mutation_result.hpp"
#include "data/native_data_error.hpp"
#include "data/profile_records.hpp"
#include "data/store/data_store.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

inline constexpr std::string_view kProfileEntityKind = "profile_settings";
inline constexpr std::string_view kProfileFieldInvalidDiagnostic = "profile field is invalid";
inline constexpr std::string_view kLocaleDiagnostic =
    "locale id must be a static locale identifier";
inline constexpr std::string_view kProviderModelPairDiagnostic =
    "provider and model defaults must be set or cleared together";

// Maps one row of the profile query (see select_profile_settings) to a ProfileSettings. A NULL or
// mistyped column, or an appearance that is none of the known names, is a conversion error.
SqlResult<ProfileSettings> profile_settings_row(const Statement& row);

// The profile read on `connection`, inside or outside a transaction, in one statement: a missing
// personalisation row reads as fifteen empty texts, a missing consent row as analytics off.
// "data_not_found" for profile_settings without a profile row; "data_storage_failed" otherwise.
std::expected<ProfileSettings, NativeDataError> select_profile_settings(Connection& connection);

// select_profile_settings on a connection of its own; a failed connection is returned unchanged.
std::expected<ProfileSettings, NativeDataError> get_profile_settings(const DataStore& store);

// One personalisation text: trimmed of Unicode white space, at most `max_bytes` UTF-8 bytes, no
// control character but tab and line feed (U+007F to U+009F count as control). May be empty.
// Otherwise "data_invalid_field" for profile_settings and `key`, "profile field is invalid".
// Requires: `value` is valid UTF-8.
NormalizedText normalize_profile_personalization_field(std::string_view value,
                                                       std::size_t max_bytes, std::string_view key);

// The fifteen fields in key order, each with its byte bound; the first failure is returned.
std::expected<ProfilePersonalization, NativeDataError> normalize_profile_personalization(
    const ProfilePersonalization& personalization);

// Validates and normalises `request` (operation id, name, locale, provider, model, the fifteen
// personalisation texts, then the provider-model pair), then writes both rows under the journal
// as "profile_settings.save" of entity "profile". The value is the profile as read back in the
// same transaction. Surrounding white space does not change the request digest, so such a repeat
// replays. Errors: the first failing check ("data_invalid_field" or the operation id's code), the
// journal's errors, "data_not_found" without a profile row.
MutationOutcome<ProfileSettings> save_profile_settings(const DataStore& store,
                                                       const SaveProfileSettingsRequest& request);

}  // namespace vask::data::store
