// One accessibility observation of the frontmost application: the application, its focused
// window and the elements an action may target, each behind an opaque expiring reference. Plain
// values; written with members in declared order and read back by the record reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::computer_use {

enum class ComputerActionKind {
  observe, focus, press, select, key, drag_drop, scroll, type, submit, upload, menu, download,
  purchase, destructive,
};

constexpr auto enum_texts(ComputerActionKind) {
  using enum ComputerActionKind;
  return std::to_array<foundation::EnumText<ComputerActionKind>>(
      {{observe, "observe"}, {focus, "focus"}, {press, "press"}, {select, "select"},
       {key, "key"}, {drag_drop, "drag_drop"}, {scroll, "scroll"}, {type, "type"},
       {submit, "submit"}, {upload, "upload"}, {menu, "menu"}, {download, "download"},
       {purchase, "purchase"}, {destructive, "destructive"}});
}

enum class ComputerPermission { granted, accessibility_required };

constexpr auto enum_texts(ComputerPermission) {
  using enum ComputerPermission;
  return std::to_array<foundation::EnumText<ComputerPermission>>(
      {{granted, "granted"}, {accessibility_required, "accessibility_required"}});
}

struct ComputerApplication {
  std::string bundle_id;
  std::string display_name;
  std::uint64_t process_id = 0;

  friend bool operator==(const ComputerApplication&, const ComputerApplication&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ComputerApplication;
    return closed_record("ComputerApplication", required(&T::bundle_id, "bundleId"),
                         required(&T::display_name, "displayName"),
                         required(&T::process_id, "processId"));
  }
};

struct ComputerWindow {
  std::string window_id;
  std::string title_digest;
  bool visible = true;
  bool modal = false;

  friend bool operator==(const ComputerWindow&, const ComputerWindow&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ComputerWindow;
    return closed_record("ComputerWindow", required(&T::window_id, "windowId"),
                         required(&T::title_digest, "titleDigest"),
                         required(&T::visible, "visible"), required(&T::modal, "modal"));
  }
};

struct ComputerElement {
  std::string reference;
  std::string role;
  std::optional<std::string> label;
  std::optional<std::string> value_digest;
  bool secure = false;
  bool visible = true;
  bool enabled = true;
  std::vector<ComputerActionKind> supported_actions;
  std::uint64_t expires_at_ms = 0;

  friend bool operator==(const ComputerElement&, const ComputerElement&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ComputerElement;
    return open_record("ComputerElement", required(&T::reference, "reference"),
                       required(&T::role, "role"), optional(&T::label, "label"),
                       optional(&T::value_digest, "valueDigest"),
                       required(&T::secure, "secure"), required(&T::visible, "visible"),
                       required(&T::enabled, "enabled"),
                       required(&T::supported_actions, "supportedActions"),
                       required(&T::expires_at_ms, "expiresAtMs"));
  }
};

struct ComputerObservation {
  std::uint16_t schema_version = 2;
  std::string observation_id;
  std::string session_id;
  std::uint64_t revision = 0;
  std::uint64_t page_generation = 0;
  std::uint64_t observed_at_ms = 0;
  std::uint64_t expires_at_ms = 0;
  ComputerPermission permission = ComputerPermission::granted;
  ComputerApplication application;
  ComputerWindow window;
  std::string canonical_origin;
  std::string page_identifier;
  std::optional<std::string> focused_reference;
  std::vector<ComputerElement> elements;
  std::string observation_hash;

  friend bool operator==(const ComputerObservation&, const ComputerObservation&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ComputerObservation;
    return closed_record(
        "ComputerObservation", required(&T::schema_version, "schemaVersion"),
        required(&T::observation_id, "observationId"), required(&T::session_id, "sessionId"),
        required(&T::revision, "revision"), required(&T::page_generation, "pageGeneration"),
        required(&T::observed_at_ms, "observedAtMs"), required(&T::expires_at_ms, "expiresAtMs"),
        required(&T::permission, "permission"), required(&T::application, "application"),
        required(&T::window, "window"), required(&T::canonical_origin, "canonicalOrigin"),
        required(&T::page_identifier, "pageIdentifier"),
        optional(&T::focused_reference, "focusedReference"), required(&T::elements, "elements"),
        required(&T::observation_hash, "observationHash"));
  }
};

}  // namespace vask::computer_use
