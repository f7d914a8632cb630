// The explicit-tag registry (the tags a user can type to name capabilities, in registry order,
// each with the capability identifiers it stands for), its digest, and the binding record that
// ties a turn to the tags it was started with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::explicit_tags {

// Registry tags in registry (declaration) order.
enum class ExplicitTagId {
  mail, search, calendar, document, spreadsheet, contact, memo, shortcuts, clipboard, files,
  google, gmail, drive, memory, terminal, shell, diagnose
};

constexpr auto enum_texts(ExplicitTagId) {
  using enum ExplicitTagId;
  return std::to_array<foundation::EnumText<ExplicitTagId>>(
      {{mail, "mail"}, {search, "search"}, {calendar, "calendar"}, {document, "document"},
       {spreadsheet, "spreadsheet"}, {contact, "contact"}, {memo, "memo"},
       {shortcuts, "shortcuts"}, {clipboard, "clipboard"}, {files, "files"}, {google, "google"},
       {gmail, "gmail"}, {drive, "drive"}, {memory, "memory"}, {terminal, "terminal"},
       {shell, "shell"}, {diagnose, "diagnose"}});
}

// What the tag names: "source" (search, contact) of evidence, or "primary", the turn's action.
std::string_view explicit_tag_role_text(ExplicitTagId tag);

// The capability identifiers the registry lists for `tag`, in registry order.
std::span<const std::string_view> tag_capability_ids(ExplicitTagId tag);

// SHA-256 of the compact JSON list of the listed registry tags (every tag but diagnose) in
// registry order, each the array [name, role ("primary" or "source"), [capability ids...]], as 64
// lower-case hex digits. The same on every call.
const std::string& explicit_tag_registry_digest();

enum class ExplicitTagSource { user_explicit };

constexpr auto enum_texts(ExplicitTagSource) {
  return std::to_array<foundation::EnumText<ExplicitTagSource>>(
      {{ExplicitTagSource::user_explicit, "user_explicit"}});
}

// The binding of a turn to explicit tags: registry tags, or one mod's tag instead.
struct ExplicitTagBindingV1 {
  std::uint16_t schema_version = 1;
  std::vector<ExplicitTagId> tags;  // in the order the binding lists them
  ExplicitTagSource source = ExplicitTagSource::user_explicit;
  std::string registry_digest;
  std::optional<std::string> mod_tag;  // present for a mod's tag; left out of the JSON when absent

  friend bool operator==(const ExplicitTagBindingV1&, const ExplicitTagBindingV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExplicitTagBindingV1;
    return closed_record("ExplicitTagBindingV1", required(&T::schema_version, "schemaVersion"),
                         required(&T::tags, "tags"), required(&T::source, "source"),
                         required(&T::registry_digest, "registryDigest"),
                         optional(&T::mod_tag, "modTag").omit_when_absent());
  }
};

}  // namespace vask::explicit_tags
