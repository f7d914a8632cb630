#include "execution/apple_apps/runtime/scripts/notes_creation.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

#include "execution/apple_apps/runtime/scripts/script.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "platform/time_zone.hpp"

namespace vask::execution::apple_apps::scripts {
namespace {

using foundation::Json;
using contracts::resolved::NotesCreate;

constexpr std::string_view kExhausted = "VASK_NOTES_ENUMERATION_EXHAUSTED";
constexpr std::chrono::seconds kReconciliationLimit{10};

void stage(std::string_view line) {
  const std::string text = "VASK_APPLE_NOTES_STAGE " + std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

template <class Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The instant of a local wall-clock time in the host's zone; nothing for an invalid date or
// time, a time the clocks skip, or one before the epoch. A repeated time is its earlier instant.
std::optional<std::int64_t> local_instant_ms(const std::vector<std::string>& fields) {
  const auto year = number<int>(fields[3]);
  const auto month = number<unsigned>(fields[4]);
  const auto day = number<unsigned>(fields[5]);
  const auto hour = number<unsigned>(fields[6]);
  const auto minute = number<unsigned>(fields[7]);
  const auto second = number<unsigned>(fields[8]);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                                         std::chrono::day(*day)};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const auto lookup =
      platform::TimeZone::host().lookup({*year, *month, *day, *hour, *minute, *second});
  if (lookup.kind == platform::LocalTimeKind::skipped || lookup.unix_seconds < 0) {
    return std::nullopt;
  }
  return lookup.unix_seconds * 1000;
}

NotesRequestValues values_of(const NotesCreate& create) {
  return {create.account, create.folder, create.title, create.body};
}

Json digest_or_null(const std::optional<std::string>& text) {
  return text ? Json(foundation::sha256_hex(*text)) : Json(nullptr);
}

bool never_reached_store(std::string_view code) {
  return code == "apple_permission_required" || code == "apple_automation_unavailable" ||
         code == "apple_automation_write_failed" || code == "apple_automation_stdin_unavailable";
}

Json preflight_record(std::string_view code) {
  Json record = Json::object();
  record["schemaVersion"] = 1;
  record["operation"] = "apple.notes.create";
  record["stage"] = "permission_preflight";
  record["effectState"] = "definitely_not_occurred";
  record["failureCode"] = code;
  return record;
}

}  // namespace

std::string normalize_notes_plaintext(std::string_view text) {
  std::string normalized;
  for (std::string_view word : foundation::split_at_white_space(text)) {
    if (!normalized.empty()) normalized += ' ';
    normalized += word;
  }
  return normalized;
}

std::string normalize_notes_body_for_comparison(std::string_view observed_title,
                                                std::string_view observed_plaintext) {
  const std::string plaintext = normalize_notes_plaintext(observed_plaintext);
  const std::string title = normalize_notes_plaintext(observed_title);
  if (plaintext == title) return "";
  // Normalised text holds single spaces only, so the title line ends at a space.
  if (plaintext.starts_with(title) && plaintext.size() > title.size() &&
      plaintext[title.size()] == ' ') {
    return plaintext.substr(title.size() + 1);
  }
  return plaintext;
}

bool notes_content_matches(std::string_view requested_title, std::string_view requested_body,
                           std::string_view observed_title, std::string_view observed_plaintext) {
  return requested_title == observed_title &&
         normalize_notes_plaintext(requested_body) ==
             normalize_notes_body_for_comparison(observed_title, observed_plaintext);
}

ScriptResult<NotesCandidateEnumeration> read_notes_enumeration(std::string_view answer) {
  if (answer == kExhausted) return NotesEnumerationLimitExceeded{};
  std::vector<ObservedNoteCandidate> candidates;
  if (answer.empty()) return candidates;
  for (const std::string& row : split_at(answer, '\x1e')) {
    const auto fields = split_at(row, '\x1f');
    const auto created = fields.size() == 9 ? local_instant_ms(fields) : std::nullopt;
    if (!created || fields[0].empty()) {
      return std::unexpected(failure("apple_notes_reconciliation_result_invalid", true));
    }
    candidates.push_back({fields[0], fields[1], fields[2], *created});
  }
  return candidates;
}

ScriptResult<NotesCandidateEnumeration> notes_observed_candidates(
    const contracts::ResolvedAppleAppArguments& request, std::chrono::nanoseconds limit,
    const AppleAutomationOptions& options) {
  auto answer =
      run_osascript_at(options.program, notes_step_script(request, "enumerate", {}, options), limit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_notes_enumeration(*answer);
}

NativeExecutionFailure notes_unknown_failure(NativeExecutionFailure failure,
                                             const NotesRequestValues& request,
                                             const std::vector<std::string>& baseline_identifiers,
                                             std::int64_t effect_start_unix_ms,
                                             std::optional<std::string_view> returned_identifier,
                                             std::string_view stage,
                                             std::string_view effect_state) {
  if (never_reached_store(failure.code)) return failure;
  Json record = Json::object();
  record["schemaVersion"] = 1;
  record["operation"] = "apple.notes.create";
  record["stage"] = stage;
  record["effectState"] = effect_state;
  record["accountSha256"] = digest_or_null(request.account);
  record["folderSha256"] = digest_or_null(request.folder);
  record["normalizedTitleSha256"] = foundation::sha256_hex(normalize_notes_plaintext(request.title));
  record["normalizedBodySha256"] = foundation::sha256_hex(normalize_notes_plaintext(request.body));
  record["baselineIdentifierSha256"] = Json::array();
  for (const std::string& identifier : baseline_identifiers) {
    record["baselineIdentifierSha256"].push_back(foundation::sha256_hex(identifier));
  }
  record["effectStartUnixMs"] = static_cast<std::uint64_t>(std::max<std::int64_t>(effect_start_unix_ms, 0));
  record["returnedNativeIdentifier"] =
      returned_identifier ? Json(std::string(*returned_identifier)) : Json(nullptr);
  record["failureCode"] = failure.code;
  return {"apple_notes_outcome_unknown", foundation::write_compact_json(record), true};
}

Json notes_create_result(std::string_view binding, std::string_view identifier,
                         std::string_view title, std::string_view body) {
  Json result = Json::object();
  result["backend"] = "applescript";
  result["verified"] = true;
  result["binding"] = binding;
  result["nativeIdentifierSha256"] = foundation::sha256_hex(identifier);
  result["nativeOutcome"] = identifier;
  result["normalizedTitleSha256"] = foundation::sha256_hex(normalize_notes_plaintext(title));
  result["normalizedBodySha256"] = foundation::sha256_hex(normalize_notes_plaintext(body));
  return result;
}

ScriptResult<Json> create_note_staged(const contracts::ResolvedAppleAppArguments& request,
                                      std::chrono::nanoseconds limit,
                                      const AppleAutomationOptions& options,
                                      const foundation::Clock& clock) {
  const auto& create = std::get<NotesCreate>(request.alternative);
  const NotesRequestValues values = values_of(create);

  stage("stage=permission_preflight status=started");
  auto enumeration = notes_observed_candidates(request, limit, options);
  if (enumeration &&
      std::holds_alternative<NotesEnumerationLimitExceeded>(*enumeration)) {
    enumeration = std::unexpected(failure("apple_notes_enumeration_limit_exceeded", false));
  }
  if (!enumeration) {
    stage("stage=permission_preflight status=failed effect=definitely_not_occurred");
    const std::string code = enumeration.error().code;
    return std::unexpected(NativeExecutionFailure{
        code, foundation::write_compact_json(preflight_record(code)), false});
  }
  std::vector<std::string> baseline;
  for (const ObservedNoteCandidate& candidate :
       std::get<std::vector<ObservedNoteCandidate>>(*enumeration)) {
    if (notes_content_matches(create.title, create.body, candidate.title, candidate.plaintext)) {
      baseline.push_back(candidate.native_identifier);
    }
  }

  const std::int64_t effect_start = clock.now_unix_ms();
  stage("stage=note_creation_request status=started");
  auto created =
      run_osascript_at(options.program, notes_step_script(request, "create", {}, options), limit);
  if (!created) {
    stage("stage=note_creation_request status=failed effect=unknown");
    return std::unexpected(notes_unknown_failure(std::move(created.error()), values, baseline,
                                                 effect_start, std::nullopt,
                                                 "note_creation_request", "unknown"));
  }
  const std::string identifier = std::move(*created);
  if (identifier.empty()) {
    stage("stage=native_identifier_capture status=failed effect=unknown");
    return std::unexpected(notes_unknown_failure(failure("apple_notes_identifier_missing", true),
                                                 values, baseline, effect_start, std::nullopt,
                                                 "native_identifier_capture", "unknown"));
  }
  stage("stage=native_identifier_capture status=complete");

  auto read_back = run_osascript_at(
      options.program, notes_step_script(request, "readBack", identifier, options), limit);
  auto read_fields = read_back ? fields(*read_back, 2)
                               : ScriptResult<std::vector<std::string>>(
                                     std::unexpected(std::move(read_back.error())));
  if (!read_fields) {
    stage("stage=post_create_readback status=failed effect=definitely_occurred");
    return std::unexpected(notes_unknown_failure(std::move(read_fields.error()), values, baseline,
                                                 effect_start, identifier, "post_create_readback",
                                                 "definitely_occurred"));
  }
  stage("stage=post_create_readback status=complete");

  if (!notes_content_matches(create.title, create.body, (*read_fields)[0], (*read_fields)[1])) {
    stage("stage=normalized_comparison status=failed effect=definitely_occurred");
    return std::unexpected(notes_unknown_failure(
        failure("apple_notes_postcondition_not_verified", true), values, baseline, effect_start,
        identifier, "normalized_comparison", "definitely_occurred"));
  }
  stage("stage=normalized_comparison status=verified");
  return notes_create_result(create.binding, identifier, create.title, create.body);
}

NotesReconciliationClass classify_notes_reconciliation(
    const NotesCandidateEnumeration& enumeration, const std::vector<std::string>& baseline_digests,
    std::int64_t effect_start_unix_ms, std::string_view title_digest,
    std::string_view body_digest) {
  const auto* candidates = std::get_if<std::vector<ObservedNoteCandidate>>(&enumeration);
  if (candidates == nullptr) return Ambiguous{};
  const std::set<std::string, std::less<>> baseline(baseline_digests.begin(),
                                                    baseline_digests.end());
  std::vector<const ObservedNoteCandidate*> kept;
  for (const ObservedNoteCandidate& candidate : *candidates) {
    if (baseline.contains(foundation::sha256_hex(candidate.native_identifier))) continue;
    if (candidate.created_unix_ms / 1000 < effect_start_unix_ms / 1000) continue;
    if (foundation::sha256_hex(normalize_notes_plaintext(candidate.title)) != title_digest) continue;
    if (foundation::sha256_hex(normalize_notes_body_for_comparison(
            candidate.title, candidate.plaintext)) != body_digest) {
      continue;
    }
    kept.push_back(&candidate);
  }
  if (kept.empty()) return DefinitelyNotOccurred{};
  if (kept.size() == 1) return VerifiedUniqueMatch{kept.front()->native_identifier};
  return Ambiguous{};
}

direct::ReconciliationOutcome reconcile_notes_create(
    const contracts::ResolvedAppleAppArguments& request,
    const std::optional<std::string>& evidence, const AppleAutomationOptions& options) {
  const auto* create = std::get_if<NotesCreate>(&request.alternative);
  if (create == nullptr || !evidence) return direct::ReconciliationUnsupported{};
  const auto record = foundation::read_json(*evidence);
  if (!record || !record->is_object()) return direct::ReconciliationUnsupported{};
  const auto start = record->find("effectStartUnixMs");
  const auto title = record->find("normalizedTitleSha256");
  const auto body = record->find("normalizedBodySha256");
  if (start == record->end() || !start->is_number_integer() || start->get<std::int64_t>() < 0 ||
      (start->is_number_unsigned() &&
       start->get<std::uint64_t>() >
           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) ||
      title == record->end() || !title->is_string() || body == record->end() ||
      !body->is_string()) {
    return direct::ReconciliationUnsupported{};
  }
  std::vector<std::string> baseline;
  if (const auto found = record->find("baselineIdentifierSha256");
      found != record->end() && found->is_array()) {
    for (const Json& digest : *found) {
      if (digest.is_string()) baseline.push_back(digest.get<std::string>());
    }
  }

  stage("stage=reconciliation status=started");
  auto enumeration = notes_observed_candidates(request, kReconciliationLimit, options);
  if (!enumeration) return direct::ReconciliationUnsupported{};
  const auto outcome = classify_notes_reconciliation(
      *enumeration, baseline, start->get<std::int64_t>(), title->get<std::string>(),
      body->get<std::string>());
  if (const auto* match = std::get_if<VerifiedUniqueMatch>(&outcome)) {
    stage("stage=reconciliation status=verified_unique_match");
    return direct::ReconciliationOccurred{notes_create_result(
        create->binding, match->native_identifier, create->title, create->body)};
  }
  if (std::holds_alternative<DefinitelyNotOccurred>(outcome)) {
    stage("stage=reconciliation status=definitely_not_occurred");
    Json absence = Json::object();
    absence["schemaVersion"] = 1;
    absence["operation"] = "apple.notes.create";
    absence["stage"] = "reconciliation";
    absence["effectState"] = "definitely_not_occurred";
    return direct::ReconciliationFailed{{"apple_notes_effect_definitely_not_occurred",
                                         foundation::write_compact_json(absence), false}};
  }
  stage("stage=reconciliation status=ambiguous");
  return direct::ReconciliationUnsupported{};
}

}  // namespace vask::execution::apple_apps::scripts
