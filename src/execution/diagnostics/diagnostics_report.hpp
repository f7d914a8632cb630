// The read-only diagnostic report of this installation, built once for the "system.diagnostics"
// capability and for `vask doctor`: versions, platform, the database, the Keychain backend, model
// files, setup flags, air-gap mode, the effect journal and the network. States and counts only;
// home paths are replaced by "~".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "foundation/json.hpp"

namespace vask::execution::diagnostics {

inline constexpr std::uint16_t kDiagnosticsReportVersion = 1;

// What the caller found when it opened (or did not open) the database.
struct DatabaseProbe {
  bool present = false;                   // the database file exists
  bool opened = false;                    // it opened, so its schema is this build's
  std::optional<std::string> error_code;  // why it did not open
};

struct DiagnosticsSources {
  std::filesystem::path data_root;
  std::filesystem::path home;  // replaced by "~" in the report; empty: nothing is replaced
  DatabaseProbe database;
};

// The report as a JSON object, members in this order:
//   reportVersion, productVersion, bundleIdentifier,
//   platform {system, release, machine}, dataRoot,
//   database {present, opened, schemaVersion (null unless opened), errorCode},
//   keychain {backend: the recorded backend, "not_chosen" or "unreadable"},
//   models [{artifactId, state: "ready" | "missing" | "size_mismatch" | "not_a_file"}] of the
//     built-in model files, judged by their size against the pinned length,
//   setup {state: "absent" | "readable" | "unreadable", licenseAccepted, routingModelReady,
//     assistantModelReady, cloudConnectionVerified, completed},
//   airGapMode,
//   effectJournal {state: "absent" | "readable" | "unreadable", counts {<state>: n, ...}} read
//     without the journal's lock,
//   network {available}.
// Reads files only; never creates, changes or locks anything. Cannot fail: what cannot be read
// is reported as such.
foundation::Json diagnostics_report(const DiagnosticsSources& sources);

// The report as JSON indented by two spaces, ending in a line feed.
std::string diagnostics_report_text(const foundation::Json& report);

}  // namespace vask::execution::diagnostics
