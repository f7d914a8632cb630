#include "execution/apple_apps/runtime/scripts/notes_creation.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "execution/apple_apps/runtime/scripts/operation_driver.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "support/shell_program.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::scripts {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using contracts::ResolvedAppleAppArguments;
using foundation::Json;

constexpr std::string_view kTitle = "Packing list";
constexpr std::string_view kBody = "tent\r\nstove";

ResolvedAppleAppArguments note_request(std::string_view title = kTitle,
                                       std::string_view body = kBody) {
  contracts::resolved::NotesCreate create;
  create.title = std::string(title);
  create.body = std::string(body);
  create.binding = "b-notes";
  return {create};
}

TEST(NotesNormalization, ComparesTitlesExactlyAndBodiesByTheirWords) {
  const struct {
    std::string_view title, body, observed_title, observed_plaintext;
    bool matches;
  } cases[] = {
      {"T", "two words", "T", "T\ntwo words", true},
      {"T", "two\r\nwords", "T", "T\ntwo   words", true},
      {"T", "two\r\nwords", "T", "T\nTwo words", false},
      {"T", "", "T", "T", true},
      {"T", " \n", "T", "T\n", true},
      {"T", "body", "t", "t\nbody", false},
      {"T", "a\xC2\xA0" "b", "T", "T a b", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notes_content_matches(c.title, c.body, c.observed_title, c.observed_plaintext),
              c.matches)
        << c.body << " / " << c.observed_plaintext;
  }
}

TEST(NotesNormalization, AnEnumerationRowMustHoldNineReadableFields) {
  const std::string good = "id\x1fT\x1fT\nb\x1f" "2026\x1f" "3\x1f" "24\x1f" "8\x1f" "15\x1f" "0";
  auto read = read_notes_enumeration(good);
  ASSERT_TRUE(read);
  ASSERT_EQ(std::get<0>(*read).size(), 1u);
  EXPECT_EQ(std::get<0>(*read)[0].native_identifier, "id");
  EXPECT_TRUE(std::holds_alternative<NotesEnumerationLimitExceeded>(
      read_notes_enumeration("VASK_NOTES_ENUMERATION_EXHAUSTED").value()));
  for (const std::string& bad :
       {std::string("\x1fT\x1fT\x1f" "2026\x1f" "3\x1f" "24\x1f" "8\x1f" "15\x1f" "0"),
        std::string("id\x1fT\x1fT\x1f" "2026\x1f" "2\x1f" "30\x1f" "8\x1f" "15\x1f" "0"),
        std::string("id\x1fT\x1fT\x1f" "2026\x1f" "3\x1f" "24\x1f" "24\x1f" "0\x1f" "0"),
        std::string("id\x1fT\x1fT\x1f" "1969\x1f" "3\x1f" "24\x1f" "8\x1f" "0\x1f" "0"),
        std::string("id\x1fT\x1fT\x1f" "2026\x1f" "3\x1f" "24")}) {
    auto result = read_notes_enumeration(bad);
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error(), failure("apple_notes_reconciliation_result_invalid", true));
  }
}

TEST(NotesReconciliationClass, CountsNewMatchingNotesFromTheSecondOfTheEffectStart) {
  const std::string title = foundation::sha256_hex("T");
  const std::string body = foundation::sha256_hex("b");
  const auto candidate = [](std::string id, std::int64_t ms, std::string plaintext = "T\nb") {
    return ObservedNoteCandidate{std::move(id), "T", std::move(plaintext), ms};
  };
  const std::vector<std::string> baseline{foundation::sha256_hex("old")};
  const std::int64_t start = 1'000'500;
  const auto classify = [&](std::vector<ObservedNoteCandidate> candidates) {
    return classify_notes_reconciliation(NotesCandidateEnumeration(std::move(candidates)),
                                         baseline, start, title, body);
  };
  const auto same_second = classify({candidate("old", 1'000'900), candidate("new", 1'000'000)});
  ASSERT_TRUE(std::holds_alternative<VerifiedUniqueMatch>(same_second));
  EXPECT_EQ(std::get<VerifiedUniqueMatch>(same_second).native_identifier, "new");
  EXPECT_TRUE(std::holds_alternative<DefinitelyNotOccurred>(
      classify({candidate("early", 999'999), candidate("other", 1'001'000, "T\nc")})));
  EXPECT_TRUE(std::holds_alternative<Ambiguous>(
      classify({candidate("one", 1'001'000), candidate("two", 1'002'000)})));
  EXPECT_TRUE(std::holds_alternative<Ambiguous>(classify_notes_reconciliation(
      NotesEnumerationLimitExceeded{}, baseline, start, title, body)));
}

TEST(NotesReconciliationClass, EvidenceWithoutAUsableEffectStartStaysUndecided) {
  const AppleAutomationOptions nowhere{"/nonexistent/program", "/m", "/s", "/n", "/p"};
  const std::string digests = R"("normalizedTitleSha256":"a","normalizedBodySha256":"b")";
  for (const std::string& evidence :
       {"{" + digests + "}", R"({"effectStartUnixMs":-1,)" + digests + "}",
        R"({"effectStartUnixMs":1.5,)" + digests + "}", std::string("not json"),
        std::string(R"({"effectStartUnixMs":1})")}) {
    const auto outcome = reconcile_notes_create(note_request(), evidence, nowhere);
    EXPECT_TRUE(std::holds_alternative<direct::ReconciliationUnsupported>(outcome)) << evidence;
  }
  EXPECT_TRUE(std::holds_alternative<direct::ReconciliationUnsupported>(
      reconcile_notes_create(note_request(), std::nullopt, nowhere)));
}

// The automation program behind a wrapper: every step but the creation runs as it is; the
// creation step is `create_step` (shell text reading the request from "$request").
class StagedNotesCreation : public ::testing::Test {
 protected:
  AppleAutomationOptions options(std::string_view create_step) {
    const auto wrapper = test_support::write_shell_program(
        folder.path(), "wrapper",
        "request=$(cat)\ncase \"$request\" in\n  *'\"notesStep\":\"create\"'*) " +
            std::string(create_step) + " ;;\n  *) printf '%s' \"$request\" | exec '" +
            std::string(VASK_APPLE_AUTOMATION_PATH) + "' ;;\nesac");
    return {wrapper, folder.path() / "Maildir", "/usr/sbin/sendmail", notes_root(),
            folder.path() / "Pictures"};
  }
  AppleAutomationOptions real() {
    return {VASK_APPLE_AUTOMATION_PATH, folder.path() / "Maildir", "/usr/sbin/sendmail",
            notes_root(), folder.path() / "Pictures"};
  }
  fs::path notes_root() const { return folder.path() / "Notes"; }
  std::size_t note_count() const {
    std::size_t count = 0;
    if (!fs::exists(notes_root() / "Local" / "Notes")) return 0;
    for (const auto& entry : fs::directory_iterator(notes_root() / "Local" / "Notes")) {
      count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
  }
  // Runs the creation through a wrapper that creates the note, then drops the answer.
  std::string lost_answer_evidence() {
    const std::string drop =
        "printf '%s' \"$request\" | '" + std::string(VASK_APPLE_AUTOMATION_PATH) +
        "' >/dev/null; exit 1";
    const foundation::SystemClock clock;
    auto result = create_note_staged(note_request(), 10s, options(drop), clock);
    EXPECT_FALSE(result);
    if (result) return "";
    EXPECT_EQ(result.error().code, "apple_notes_outcome_unknown");
    EXPECT_TRUE(result.error().outcome_unknown);
    return result.error().message;
  }

  test_support::TempDir folder;
};

TEST_F(StagedNotesCreation, CreatesAVerifiedNoteAndWritesTheStagesInOrder) {
  const foundation::SystemClock clock;
  ::testing::internal::CaptureStderr();
  auto result = create_note_staged(note_request(), 10s, real(), clock);
  const std::string stages = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result) << result.error().code << " " << result.error().message;
  EXPECT_EQ(stages,
            "VASK_APPLE_NOTES_STAGE stage=permission_preflight status=started\n"
            "VASK_APPLE_NOTES_STAGE stage=note_creation_request status=started\n"
            "VASK_APPLE_NOTES_STAGE stage=native_identifier_capture status=complete\n"
            "VASK_APPLE_NOTES_STAGE stage=post_create_readback status=complete\n"
            "VASK_APPLE_NOTES_STAGE stage=normalized_comparison status=verified\n");
  EXPECT_EQ((*result)["binding"], "b-notes");
  EXPECT_EQ((*result)["normalizedBodySha256"], foundation::sha256_hex("tent stove"));
  EXPECT_EQ(note_count(), 1u);
}

TEST_F(StagedNotesCreation, ALostAnswerLeavesDigestEvidenceThatReconcilesToTheNewNote) {
  // A note with the same title and body made before: the baseline, never the created one.
  const foundation::SystemClock clock;
  ASSERT_TRUE(create_note_staged(note_request(), 10s, real(), clock));
  const std::string evidence = lost_answer_evidence();
  EXPECT_EQ(evidence.find("Packing"), std::string::npos) << evidence;
  EXPECT_EQ(evidence.find("tent"), std::string::npos) << evidence;
  const Json record = foundation::read_json(evidence).value();
  EXPECT_EQ(record["stage"], "note_creation_request");
  EXPECT_EQ(record["baselineIdentifierSha256"].size(), 1u);
  EXPECT_EQ(record["failureCode"], "apple_automation_execution_failed");
  ASSERT_EQ(note_count(), 2u);

  const auto outcome = reconcile_notes_create(note_request(), evidence, real());
  ASSERT_TRUE(std::holds_alternative<direct::ReconciliationOccurred>(outcome));
  const Json& found = std::get<direct::ReconciliationOccurred>(outcome).native_result;
  EXPECT_EQ(found["verified"], true);
  EXPECT_NE(foundation::sha256_hex(found["nativeOutcome"].get<std::string>()),
            record["baselineIdentifierSha256"][0]);
}

TEST_F(StagedNotesCreation, TwoNewMatchingNotesStayUndecided) {
  const std::string evidence = lost_answer_evidence();
  const foundation::SystemClock clock;
  ASSERT_TRUE(create_note_staged(note_request(), 10s, real(), clock));
  const auto outcome = reconcile_notes_create(note_request(), evidence, real());
  EXPECT_TRUE(std::holds_alternative<direct::ReconciliationUnsupported>(outcome));
}

TEST_F(StagedNotesCreation, ACreationThatTimesOutBeforeWritingReconcilesToNotOccurred) {
  const foundation::SystemClock clock;
  auto result = create_note_staged(note_request(), 1s, options("sleep 30"), clock);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "apple_notes_outcome_unknown");
  EXPECT_NE(result.error().message.find("apple_automation_timeout"), std::string::npos);
  EXPECT_EQ(note_count(), 0u);

  const auto outcome = reconcile_notes_create(note_request(), result.error().message, real());
  ASSERT_TRUE(std::holds_alternative<direct::ReconciliationFailed>(outcome));
  const auto& failed = std::get<direct::ReconciliationFailed>(outcome).failure;
  EXPECT_EQ(failed.code, "apple_notes_effect_definitely_not_occurred");
  EXPECT_FALSE(failed.outcome_unknown);
}

TEST_F(StagedNotesCreation, APreflightThatCannotReadTheStoreFailsBeforeAnythingIsWritten) {
  AppleAutomationOptions missing = real();
  missing.program = folder.path() / "absent";
  const foundation::SystemClock clock;
  auto result = create_note_staged(note_request(), 10s, missing, clock);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "apple_automation_unavailable");
  EXPECT_FALSE(result.error().outcome_unknown);
  EXPECT_NE(result.error().message.find("\"effectState\":\"definitely_not_occurred\""),
            std::string::npos);
}

}  // namespace
}  // namespace vask::execution::apple_apps::scripts
