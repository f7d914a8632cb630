// Creating a note in stages that each say whether the note may exist yet, and settling later a
// creation whose outcome stayed unknown by looking for the note. Every stage writes one line
// "VASK_APPLE_NOTES_STAGE stage=... status=..." to standard error. An uncertain end carries its
// evidence (digests of the request's values, never their text) as the failure's diagnostic, and
// reconciliation reads it back.
//
// Thread safety: keeps no state; calls may run at once, each blocking its thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/runtime/scripts/automation_options.hpp"
#include "execution/apple_apps/runtime/scripts/script_runner.hpp"
#include "execution/direct/native_executor.hpp"
#include "foundation/clock.hpp"
#include "foundation/json.hpp"

namespace vask::execution::apple_apps::scripts {

struct ObservedNoteCandidate {
  std::string native_identifier;
  std::string title;
  std::string plaintext;
  std::int64_t created_unix_ms = 0;

  friend bool operator==(const ObservedNoteCandidate&, const ObservedNoteCandidate&) = default;
};

struct NotesEnumerationLimitExceeded {
  friend bool operator==(const NotesEnumerationLimitExceeded&,
                         const NotesEnumerationLimitExceeded&) = default;
};
using NotesCandidateEnumeration =
    std::variant<std::vector<ObservedNoteCandidate>, NotesEnumerationLimitExceeded>;

// Line breaks of any kind and U+00A0 read as white space; the words joined by single spaces.
std::string normalize_notes_plaintext(std::string_view text);

// The normalised plaintext without the note's own title line.
std::string normalize_notes_body_for_comparison(std::string_view observed_title,
                                                std::string_view observed_plaintext);

// Whether the observed note shows the requested title (exactly) and body (normalised).
bool notes_content_matches(std::string_view requested_title, std::string_view requested_body,
                           std::string_view observed_title, std::string_view observed_plaintext);

// Reads an enumeration answer: nine fields a row, creation time in the host's zone. Error
// "apple_notes_reconciliation_result_invalid" (flag true) for any row that does not read.
ScriptResult<NotesCandidateEnumeration> read_notes_enumeration(std::string_view answer);

// Runs the enumeration step for the request's container and title.
ScriptResult<NotesCandidateEnumeration> notes_observed_candidates(
    const contracts::ResolvedAppleAppArguments& request, std::chrono::nanoseconds limit,
    const AppleAutomationOptions& options);

// The request values the evidence digests.
struct NotesRequestValues {
  std::optional<std::string> account;
  std::optional<std::string> folder;
  std::string title;
  std::string body;
};

// `failure` unchanged when the request never reached the store; else "apple_notes_outcome_unknown"
// (flag true) with the evidence record as diagnostic.
NativeExecutionFailure notes_unknown_failure(NativeExecutionFailure failure,
                                             const NotesRequestValues& request,
                                             const std::vector<std::string>& baseline_identifiers,
                                             std::int64_t effect_start_unix_ms,
                                             std::optional<std::string_view> returned_identifier,
                                             std::string_view stage, std::string_view effect_state);

// The success result of a created note.
foundation::Json notes_create_result(std::string_view binding, std::string_view identifier,
                                     std::string_view title, std::string_view body);

// The staged creation of `request` (a notesCreate) within `limit` per step.
ScriptResult<foundation::Json> create_note_staged(const contracts::ResolvedAppleAppArguments& request,
                                                  std::chrono::nanoseconds limit,
                                                  const AppleAutomationOptions& options,
                                                  const foundation::Clock& clock);

struct VerifiedUniqueMatch {
  std::string native_identifier;
};
struct DefinitelyNotOccurred {};
struct Ambiguous {};
using NotesReconciliationClass = std::variant<VerifiedUniqueMatch, DefinitelyNotOccurred, Ambiguous>;

// Which new note, if exactly one, is the created one.
NotesReconciliationClass classify_notes_reconciliation(
    const NotesCandidateEnumeration& enumeration, const std::vector<std::string>& baseline_digests,
    std::int64_t effect_start_unix_ms, std::string_view title_digest,
    std::string_view body_digest);

// Settles an unknown creation from its recorded evidence: the success result, the failure
// "apple_notes_effect_definitely_not_occurred" (flag false), or undecided.
direct::ReconciliationOutcome reconcile_notes_create(
    const contracts::ResolvedAppleAppArguments& request,
    const std::optional<std::string>& evidence, const AppleAutomationOptions& options);

}  // namespace vask::execution::apple_apps::scripts
