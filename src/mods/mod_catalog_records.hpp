// What the mod catalog tells the rest of the system about installed mods: the installed record,
// the verified view of a package with its declarative manifest, and the tag entries a chat can
// invoke. Absent optionals are written as null.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::mods {

enum class ModActivationMode { tagged, ambient };

constexpr auto enum_texts(ModActivationMode) {
  using enum ModActivationMode;
  return std::to_array<foundation::EnumText<ModActivationMode>>(
      {{tagged, "tagged"}, {ambient, "ambient"}});
}

enum class ModStateScope { project, global };

constexpr auto enum_texts(ModStateScope) {
  using enum ModStateScope;
  return std::to_array<foundation::EnumText<ModStateScope>>(
      {{project, "project"}, {global, "global"}});
}

// One task a mod declares; a tagged task names the capability and target it always runs.
struct ModTaskDeclaration {
  std::string id;
  std::string display_name;
  std::string description;
  std::optional<std::string> tag;
  std::optional<std::string> action;
  std::optional<std::string> target_asset;
  std::optional<std::string> state_key;
  std::vector<std::string> required_inputs;

  friend bool operator==(const ModTaskDeclaration&, const ModTaskDeclaration&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModTaskDeclaration;
    return open_record("ModTaskDeclaration", required(&T::id, "id"),
                       required(&T::display_name, "displayName"),
                       required(&T::description, "description"), optional(&T::tag, "tag"),
                       optional(&T::action, "action"), optional(&T::target_asset, "targetAsset"),
                       optional(&T::state_key, "stateKey"),
                       required(&T::required_inputs, "requiredInputs"));
  }
};

struct ModKnowledgeEntry {
  std::string path;
  std::string name;
  std::string description;

  friend bool operator==(const ModKnowledgeEntry&, const ModKnowledgeEntry&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModKnowledgeEntry;
    return open_record("ModKnowledgeEntry", required(&T::path, "path"),
                       required(&T::name, "name"), required(&T::description, "description"));
  }
};

// The guidance part of a package manifest.
struct DeclarativeModManifest {
  std::string instructions;
  std::vector<ModTaskDeclaration> tasks;
  std::vector<std::string> required_capabilities;
  std::vector<ModKnowledgeEntry> knowledge_index;
  ModActivationMode activation_mode = ModActivationMode::tagged;
  ModStateScope state_scope = ModStateScope::project;

  friend bool operator==(const DeclarativeModManifest&, const DeclarativeModManifest&) = default;
};

// The verified, read-only view of an installed package.
struct VerifiedModSnapshot {
  std::string mod_id;
  std::string name;
  std::string description;
  std::string package_digest;
  std::optional<DeclarativeModManifest> declarative_manifest;

  friend bool operator==(const VerifiedModSnapshot&, const VerifiedModSnapshot&) = default;
};

struct InstalledModRecord {
  std::string mod_id;
  std::string name;
  bool enabled = false;
  std::string integrity_state;  // "verified", "invalid" or "missing"

  friend bool operator==(const InstalledModRecord&, const InstalledModRecord&) = default;
};

// One entry of the mod tag registry: a mod itself or one of its tagged tasks.
struct ModTagRecord {
  std::string mod_id;
  std::string mod_name;
  std::string publisher;
  std::string canonical_tag;
  std::vector<std::string> invocation_tags;
  std::optional<std::string> short_alias;
  std::optional<ModTaskDeclaration> task;
  std::string package_digest;
  bool colliding = false;

  friend bool operator==(const ModTagRecord&, const ModTagRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModTagRecord;
    return open_record("ModTagRecord", required(&T::mod_id, "modId"),
                       required(&T::mod_name, "modName"), required(&T::publisher, "publisher"),
                       required(&T::canonical_tag, "canonicalTag"),
                       required(&T::invocation_tags, "invocationTags"),
                       optional(&T::short_alias, "shortAlias"), optional(&T::task, "task"),
                       required(&T::package_digest, "packageDigest"),
                       required(&T::colliding, "colliding"));
  }
};

}  // namespace vask::mods
