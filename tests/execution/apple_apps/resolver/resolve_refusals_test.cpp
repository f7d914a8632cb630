#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/resolver/resolver_fixtures.hpp"

namespace vask::execution::apple_apps::resolver {
namespace {

using fixtures::outcome;
using fixtures::resolve_text;

constexpr std::string_view kMismatch =
    "Apple application arguments do not match the selected capability";
constexpr std::string_view kLimit = "Apple application request has invalid limit";
constexpr std::string_view kText = "Apple application request has invalid text";
constexpr std::string_view kEmail = "Apple application request has invalid email";
constexpr std::string_view kTo = "Apple application request has invalid to";
constexpr std::string_view kDue = "Apple application request has invalid due_local_iso";
constexpr std::string_view kRoot =
    "Apple application request requires an isolated qualification root";
constexpr std::string_view kResolved = "resolved";

std::string mail_of(std::string_view to, std::string_view subject = "s") {
  return R"({"to":[")" + std::string(to) + R"("],"subject":")" + std::string(subject) +
         R"(","body":"b"})";
}

std::string reminder_due(std::string_view due) {
  return R"({"list":"l","title":"t","dueLocalIso":")" + std::string(due) + R"("})";
}

TEST(ResolveRefusalsTest, EachRefusalGivesItsSentenceAndTheFirstFailingCheckWins) {
  struct Case {
    std::string capability_id;
    std::string arguments;
    std::string_view expected;
  };
  const std::string subject_998(998, 's');
  const std::string subject_999(999, 's');
  const std::string email_255 = std::string(251, 'e') + "@b.c";
  const std::vector<Case> cases = {
      // The capability and the shape of the arguments.
      {"apple.mail.read", "[]", kMismatch},
      {"apple.mail.read", "null", kMismatch},
      {"apple.mail.read", R"("inbox")", kMismatch},
      {"Apple.mail.read", "{}", kMismatch},
      {"apple.mail.archive", "{}", kMismatch},
      {"apple.music.pause", R"({"title":"x"})", kMismatch},
      {"apple.music.read", R"({"maxMessages":1})", kMismatch},
      {"apple.music.read", "{}", kResolved},
      {"apple.music.pause", "{}", kResolved},
      {"apple.mail.draft", R"({"to":"ann@example.com","subject":"s","body":"b"})", kMismatch},
      {"apple.mail.read", R"({"maxMessages":20.0})", kMismatch},
      {"apple.notes.create", R"({"title":"t","body":"b","cc":[]})", kMismatch},
      {"apple.contacts.lookup", R"({"query":"q","maxResults":1,"fields":[]})", kMismatch},
      {"apple.contacts.lookup",
       R"({"query":"q","maxResults":1,"fields":["organization","phone_numbers","email_addresses","organization"]})",
       kMismatch},
      {"apple.contacts.lookup",
       R"({"query":"q","maxResults":1,"fields":["organization","organization"]})", kMismatch},
      {"apple.contacts.lookup", R"({"query":"q","maxResults":1,"fields":["birthday"]})",
       kMismatch},
      {"apple.contacts.lookup", R"({"query":"q","maxResults":1,"fields":[" "]})", kText},
      // Counts.
      {"apple.mail.read", R"({"maxMessages":0})", kLimit},
      {"apple.mail.read", R"({"maxMessages":50})", kResolved},
      {"apple.mail.read", R"({"maxMessages":51})", kLimit},
      {"apple.mail.read", R"({"maxMessages":0,"mailbox":" "})", kLimit},
      {"apple.reminders.read", R"({"maxReminders":100})", kResolved},
      {"apple.reminders.read", R"({"maxReminders":101})", kLimit},
      {"apple.contacts.lookup", R"({"query":"q","maxResults":10,"fields":["organization"]})",
       kResolved},
      {"apple.contacts.lookup", R"({"query":" ","maxResults":11,"fields":[]})", kLimit},
      // The text rule.
      {"apple.mail.draft", mail_of("Bob", subject_998), kResolved},
      {"apple.mail.draft", mail_of("Bob", subject_999), kText},
      {"apple.notes.create", R"({"title":"   ","body":"b"})", kText},
      {"apple.notes.create", R"({"title":"t","body":"tabs\tand\nbreaks"})", kResolved},
      {"apple.notes.delete", R"({"noteId":"n\u001e"})", kText},
      {"apple.contacts.create", R"({"firstName":"A","lastName":""})", kText},
      {"apple.contacts.create", R"({"firstName":"A","lastName":"B","email":")" + email_255 +
                                    R"("})",
       kText},
      // Addresses.
      {"apple.mail.draft", mail_of("Bob"), kResolved},
      {"apple.mail.send", mail_of("Ann"), kEmail},
      {"apple.mail.send", mail_of("a@b"), kResolved},
      {"apple.mail.draft", mail_of("a@b@c"), kEmail},
      {"apple.mail.draft", mail_of("@b"), kEmail},
      {"apple.mail.draft", mail_of("a@"), kEmail},
      {"apple.mail.draft", mail_of("a b@c"), kEmail},
      {"apple.mail.draft", mail_of("Bob\\u0001"), kEmail},
      {"apple.mail.draft", mail_of("Bob\\u0000"), kText},
      {"apple.contacts.create", R"({"firstName":"A","lastName":"B","email":"ann"})", kEmail},
      {"apple.mail.draft", R"({"subject":"s","body":"b"})", kResolved},
      {"apple.mail.send", R"({"to":[],"cc":["a@b"],"subject":"s","body":"b"})", kTo},
      {"apple.mail.send", R"({"to":[],"cc":["Ann"],"subject":"s","body":"b"})", kEmail},
      {"apple.mail.send", mail_of("a@b"), kResolved},
      // Local due times.
      {"apple.reminders.create", reminder_due("2024-02-29T08:00:00"), kResolved},
      {"apple.reminders.create", reminder_due("2025-02-29T08:00:00"), kDue},
      {"apple.reminders.create", reminder_due("1900-01-01T00:00:00"), kResolved},
      {"apple.reminders.create", reminder_due("1899-12-31T23:59:59"), kDue},
      {"apple.reminders.create", reminder_due("2025-03-01T24:00:00"), kDue},
      {"apple.reminders.create", reminder_due("2025-03-01T09:30:00Z"), kDue},
      {"apple.reminders.create", reminder_due("2025-03-01 09:30:00"), kDue},
      {"apple.reminders.create", reminder_due("2025-03-01T09:30"), kDue},
      {"apple.reminders.create", reminder_due("2025-13-01T09:30:00"), kDue},
      {"apple.reminders.create", reminder_due("2100-02-29T09:30:00"), kDue},
      {"apple.reminders.create", reminder_due("2000-02-29T09:30:00"), kResolved},
      {"apple.reminders.create", reminder_due("2025-03-01T09:30:00.000000000000000000000"), kText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(resolve_text(c.capability_id, c.arguments, "/")), c.expected)
        << c.capability_id << " " << c.arguments.substr(0, 120);
  }
}

TEST(ResolveRefusalsTest, ASendNeedsAQualificationRootAfterItsRecipientsPass) {
  EXPECT_EQ(outcome(resolve_text("apple.mail.send", mail_of("a@b"))), kRoot);
  EXPECT_EQ(outcome(resolve_text("apple.mail.send", mail_of("Ann"))), kEmail);

  const auto send = resolve_text("apple.mail.send", mail_of("a@b"), "/srv/qualification");
  ASSERT_TRUE(send);
  const auto& effect = send->effect;
  ASSERT_EQ(effect.canonical_resources.size(), 1u);
  EXPECT_EQ(effect.canonical_resources[0].resource_type, "qualification_root");
  EXPECT_EQ(effect.canonical_resources[0].canonical_identifier, "/srv/qualification");
  ASSERT_EQ(effect.destinations.size(), 1u);
  EXPECT_EQ(effect.destinations[0].destination_type, "apple_mail");
  EXPECT_EQ(effect.reversibility, effects::Reversibility::irreversible);
  EXPECT_EQ(effect.externality, effects::Externality::external_mutation);
}

TEST(ResolveRefusalsTest, AnEnormousRecipientListEndsAtTheResolvedArgumentsLimit) {
  // Recipient lists have no length bound of their own; the framework's 20 MiB limit ends them.
  const std::string address = std::string(250, 'a') + "@b.c";
  foundation::Json arguments = foundation::Json::object();
  arguments["to"] = foundation::Json::array();
  for (int i = 0; i < 90000; ++i) arguments["to"].push_back(address);
  arguments["subject"] = "s";
  arguments["body"] = "b";
  const auto result =
      resolve_apple_app_arguments(fixtures::fixed_context(), "apple.mail.draft", arguments);
  EXPECT_EQ(outcome(result),
            "Apple application resolved arguments failed: resolved arguments exceed the native "
            "tools limit");
  arguments["to"].erase(arguments["to"].begin() + 1000, arguments["to"].end());
  EXPECT_EQ(outcome(resolve_apple_app_arguments(fixtures::fixed_context(), "apple.mail.draft",
                                                std::move(arguments))),
            kResolved);
}

TEST(ResolveRefusalsTest, ValuesPassUnchangedExceptTheSortedLookupFields) {
  const auto read = resolve_text("apple.mail.read", R"({"mailbox":" Inbox"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->arguments.value.at("mailbox"), " Inbox");
  EXPECT_EQ(read->arguments.value.at("maxMessages"), 20);
  EXPECT_EQ(read->effect.object_count, 20u);
  EXPECT_EQ(read->effect.blast_radius, 20u);

  const auto lookup = resolve_text(
      "apple.contacts.lookup",
      R"({"query":"q","maxResults":2,"fields":["phone_numbers","email_addresses"]})");
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->arguments.value.at("fields"),
            foundation::read_json(R"(["email_addresses","phone_numbers"])").value());

  const auto draft =
      resolve_text("apple.mail.draft", R"({"to":["Bob"],"cc":["c@d"],"bcc":["e@f"],)"
                                       R"("subject":"s","body":"b"})");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->effect.recipients, (std::vector<std::string>{"Bob", "c@d", "e@f"}));
}

}  // namespace
}  // namespace vask::execution::apple_apps::resolver
