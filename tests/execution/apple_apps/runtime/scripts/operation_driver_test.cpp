#include "execution/apple_apps/runtime/scripts/operation_driver.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "execution/apple_apps/runtime/scripts/script.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "support/shell_program.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::scripts {
namespace {

using namespace std::chrono_literals;
using contracts::ResolvedAppleAppArguments;
using foundation::Json;

Json json(std::string_view text) { return foundation::read_json(text).value(); }

ResolvedAppleAppArguments request(std::string_view text) {
  return ResolvedAppleAppArguments::from_json_value(json(text)).value();
}

const char* const kMailRead =
    R"({"kind":"mailRead","account":null,"mailbox":"INBOX","maxMessages":2,"unreadOnly":true})";
const char* const kMailSend =
    R"({"kind":"mailSend","to":["ann@example.com"],"cc":[],"bcc":[],"subject":"Hi",)"
    R"("body":"Hello","binding":"b1"})";
const char* const kMailDraft =
    R"({"kind":"mailDraft","to":["ann@example.com","Ann"],"cc":["Bob"],"bcc":["Cy"],)"
    R"("subject":"Hi","body":"Hello","binding":"b2"})";

// The automation program's stand-in: prints `body`'s output and ends as it says.
class DriverTest : public ::testing::Test {
 protected:
  ScriptResult<Json> run(const char* record, std::string_view body,
                         std::chrono::nanoseconds limit = 10s) {
    const AppleAutomationOptions options{
        test_support::write_shell_program(folder_.path(), "automation", body),
        folder_.path() / "Maildir", "/usr/sbin/sendmail", folder_.path() / "Notes",
        folder_.path() / "Pictures"};
    return execute_with_timeout(request(record), limit, options);
  }
  test_support::TempDir folder_;
};

TEST_F(DriverTest, AMailReadAnswerBecomesRowsWithItsScope) {
  auto result = run(kMailRead, R"(printf 'id1\037ann\037Hi\0372026-12-17T09:30:00+01:00\037false\037Text\036id2\037bob\037\037d\037false\037')");
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(*result, json(R"({"backend":"applescript","verified":true,
      "messages":[["id1","ann","Hi","2026-12-17T09:30:00+01:00","false","Text"],
                  ["id2","bob","","d","false",""]],
      "returnedCount":2,"bounded":true,"mailbox":"INBOX","unreadOnly":true,"scanLimit":200,
      "scope":"recent_mailbox_messages"})"));

  auto empty = run(kMailRead, "true");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->at("returnedCount"), 0);
  EXPECT_EQ(empty->at("messages"), Json::array());
}

TEST_F(DriverTest, AWriteAnswerIsBoundToItsRequest) {
  auto result = run(kMailSend, R"(printf 'ok\037b1\037<m1@example.com>\n')");
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(result->at("binding"), "b1");
  EXPECT_EQ(result->at("nativeOutcome"), "<m1@example.com>");
  EXPECT_EQ(result->at("nativeIdentifierSha256"), foundation::sha256_hex("<m1@example.com>"));
}

struct FailureCase {
  const char* name;
  const char* record;
  std::string body;
  direct::NativeExecutionFailure expected;
};

TEST_F(DriverTest, FailuresAreFlaggedByWhetherTheWriteMayHaveHappened) {
  const FailureCase cases[] = {
      {"one row past the read's limit", kMailRead, R"(printf 'a\036b\036c')",
       failure("apple_result_exceeded_bound", false)},
      {"another binding", kMailSend, R"(printf 'ok\037other\037id')",
       failure("apple_postcondition_not_verified", true)},
      {"no identifier", kMailSend, R"(printf 'ok\037b1\037')",
       failure("apple_postcondition_not_verified", true)},
      {"four fields", kMailSend, R"(printf 'ok\037b1\037id\037x')",
       failure("apple_result_invalid", true)},
      {"refused store, write", kMailSend, "echo 'not permitted' >&2; exit 1",
       failure("apple_permission_required", false)},
      {"missing sendmail", kMailSend, "exit 69", failure("apple_automation_unavailable", false)},
      {"failed send", kMailSend, "echo 'sendmail exited 1' >&2; exit 1",
       failure("apple_automation_execution_failed", true)},
      {"unknown mailbox, read", kMailRead, "echo VASK_MAIL_MAILBOX_UNAVAILABLE >&2; exit 1",
       failure("apple_mail_mailbox_unavailable", false)},
      {"unresolved name", kMailDraft, "echo VASK_MAIL_CONTACT_UNRESOLVED:2 >&2; exit 1",
       {"apple_mail_contact_unresolved",
        "Apple Mail could not resolve contact 'Cy' without an email address", false}},
      {"unresolved name past the entries", kMailDraft,
       "echo VASK_MAIL_CONTACT_UNRESOLVED:3 >&2; exit 1",
       {"apple_mail_contact_unresolved",
        "Apple Mail could not resolve a contact name without an email address", false}},
      {"draft read back differs", kMailDraft, "echo 'mail draft subject mismatch' >&2; exit 1",
       {"apple_mail_automation_error", "Apple Mail could not open or verify the native draft",
        true}},
      {"draft answer unverified", kMailDraft, R"(printf 'ok\037b2')",
       {"apple_mail_automation_error",
        "Apple Mail opened a draft but its populated fields could not be verified", true}},
  };
  for (const FailureCase& c : cases) {
    auto result = run(c.record, c.body);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
  }
}

TEST_F(DriverTest, ATimeOutLeavesAReadKnownAndAWriteUnknown) {
  auto read = run(kMailRead, "exec sleep 600", 200ms);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), failure("apple_automation_timeout", false));
  auto send = run(kMailSend, "exec sleep 600", 200ms);
  ASSERT_FALSE(send);
  EXPECT_EQ(send.error(), failure("apple_automation_timeout", true));
}

TEST(AttributeAppleAppFailureTest, ADraftTimeOutNamesTheLimitInSeconds) {
  const auto attributed = attribute_apple_app_failure(
      request(kMailDraft), failure("apple_automation_timeout", false), 30);
  EXPECT_EQ(attributed, (direct::NativeExecutionFailure{
                            "apple_mail_automation_error",
                            "Apple Mail automation timed out after 30 seconds", false}));
  const auto other = failure("apple_automation_timeout", false);
  EXPECT_EQ(attribute_apple_app_failure(request(kMailSend), other, 30), other);
}

TEST_F(DriverTest, AContactsLookupKeepsOnlyTheRequestedFields) {
  auto result = run(
      R"({"kind":"contactsLookup","query":"ann","maxResults":2,"fields":["phone_numbers","organization"]})",
      R"(printf 'u1\037Ann Lee\037Acme\037a@x\035b@x\037+1\035+2\036u2\037Annie\037\037\037')");
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(result->at("contacts"), json(R"([
      {"nativeOpaqueId":"u1","displayName":"Ann Lee","organization":"Acme","phoneNumbers":["+1","+2"]},
      {"nativeOpaqueId":"u2","displayName":"Annie","organization":"","phoneNumbers":[]}])"));
  EXPECT_EQ(result->at("requestedFields"), json(R"(["phone_numbers","organization"])"));
  EXPECT_EQ(result->at("returnedCount"), 2);
}

TEST(ScriptTest, TheRequestCarriesTheRecordAndTheStoreLocations) {
  auto text = script(request(kMailSend), {"/p", "/home/u/Maildir", "/usr/sbin/sendmail",
                                          "/home/u/Documents/Notes", "/home/u/Pictures"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, std::string(R"({"request":)") + kMailSend +
                       R"(,"mailRoot":"/home/u/Maildir","sendmailPath":"/usr/sbin/sendmail",)"
                       R"("notesRoot":"/home/u/Documents/Notes","picturesRoot":"/home/u/Pictures"})");
}

TEST(ScriptTest, AReminderDueValueMustHoldSixNumbers) {
  const struct {
    const char* due;
    bool accepted;
  } cases[] = {{"2026-12-17T09:30:00", true}, {"+026-12-17 09:30:00", true},
               {"2026-12-17T09:30:0", false}, {"2026-12-17Tx9:30:00", false},
               {"2026-12-17T09:30:-1", false}};
  for (const auto& c : cases) {
    const std::string record =
        std::string(R"({"kind":"remindersCreate","list":"L","title":"T","body":null,)") +
        R"("dueLocalIso":")" + c.due + R"(","binding":"b"})";
    auto text = script(request(record), {});
    EXPECT_EQ(text.has_value(), c.accepted) << c.due;
    if (!c.accepted) {
      EXPECT_EQ(text.error(), failure("apple_date_invalid", false)) << c.due;
    }
  }
}

TEST(MailRootTest, AnIsolatedRootHoldsTheMailElseMaildirOrHome) {
  using Env = platform::Environment;
  EXPECT_EQ(mail_root(Env({{"VASK_ZELK2_ISOLATED_DATA_ROOT", "/iso"}, {"MAILDIR", "/m"}})).value(),
            "/iso/Maildir");
  EXPECT_EQ(mail_root(Env({{"HOME", "/home/u"}, {"MAILDIR", "/m"}})).value(), "/m");
  EXPECT_EQ(mail_root(Env({{"HOME", "/home/u"}, {"MAILDIR", "rel"}})).value(), "/home/u/Maildir");
  EXPECT_FALSE(mail_root(Env()).has_value());
}

TEST(MailRootTest, NotesAndPicturesLieInAnIsolatedRootElseInTheUserFolders) {
  using Env = platform::Environment;
  const Env isolated({{"VASK_ZELK2_ISOLATED_DATA_ROOT", "/iso"}, {"HOME", "/home/u"}});
  EXPECT_EQ(notes_root(isolated).value(), "/iso/Notes");
  EXPECT_EQ(pictures_root(isolated).value(), "/iso/Pictures");
  const Env user({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/nonexistent"}});
  EXPECT_EQ(notes_root(user).value(), "/home/u/Documents/Notes");
  EXPECT_EQ(pictures_root(user).value(), "/home/u/Pictures");
}

}  // namespace
}  // namespace vask::execution::apple_apps::scripts
