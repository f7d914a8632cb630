#include "execution/apple_apps/resolver/apple_app_request.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"

namespace vask::execution::apple_apps::resolver {
namespace {

foundation::Result<AppleAppRequest> read_envelope(std::string_view text) {
  return AppleAppRequest::from_json_value(foundation::read_json(text).value());
}

// The envelope of `tag` around `arguments`.
std::string envelope_of(std::string_view tag, std::string_view arguments) {
  return R"({"capability":")" + std::string(tag) + R"(","arguments":)" + std::string(arguments) +
         "}";
}

TEST(AppleAppRequestTest, FillsDefaultsAndKeepsOptionalsNotGiven) {
  const auto empty = read_envelope(envelope_of("mailRead", "{}"));
  ASSERT_TRUE(empty);
  const auto& read = std::get<request::MailRead>(empty->variant);
  EXPECT_EQ(read.account, std::nullopt);
  EXPECT_EQ(read.mailbox, "inbox");
  EXPECT_EQ(read.max_messages, 20u);
  EXPECT_FALSE(read.unread_only);

  const auto draft = read_envelope(envelope_of("mailDraft", R"({"subject":"s","body":"b"})"));
  ASSERT_TRUE(draft);
  EXPECT_TRUE(std::get<request::MailDraft>(draft->variant).to.empty());

  const auto reminders =
      read_envelope(envelope_of("remindersRead", R"({"completed":null,"maxReminders":3})"));
  ASSERT_TRUE(reminders);
  EXPECT_EQ(std::get<request::RemindersRead>(reminders->variant).completed, std::nullopt);
}

TEST(AppleAppRequestTest, ArgumentsBeforeCapabilityReadTheSame) {
  const auto first = read_envelope(R"({"arguments":{"noteId":"n"},"capability":"notesDelete"})");
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<request::NotesDelete>(first->variant).note_id, "n");
  EXPECT_FALSE(read_envelope(R"({"arguments":{"noteId":1},"capability":"notesDelete"})"));
}

TEST(AppleAppRequestTest, ReadsOrRefusesTheShape) {
  struct Case {
    std::string envelope;
    bool reads;
  };
  const std::vector<Case> cases = {
      {envelope_of("mailRead", R"({"account":null})"), true},
      {envelope_of("mailRead", R"({"mailbox":null})"), false},
      {envelope_of("mailRead", R"({"unreadOnly":null})"), false},
      {envelope_of("mailRead", R"({"maxMessages":null})"), false},
      {envelope_of("mailRead", R"({"maxMessages":0})"), true},
      {envelope_of("mailRead", R"({"maxMessages":1000})"), true},
      {envelope_of("mailRead", R"({"maxMessages":20.0})"), false},
      {envelope_of("mailRead", R"({"maxMessages":2e1})"), false},
      {envelope_of("mailRead", R"({"maxMessages":-1})"), false},
      {envelope_of("mailRead", R"({"maxMessages":"20"})"), false},
      {envelope_of("mailSend", R"({"subject":"s","body":"b"})"), false},
      {envelope_of("mailSend", R"({"to":[],"subject":"s","body":"b"})"), true},
      {envelope_of("mailDraft", R"({"to":"a@b","subject":"s","body":"b"})"), false},
      {envelope_of("mailDraft", R"({"to":[1],"subject":"s","body":"b"})"), false},
      {envelope_of("mailDraft", R"({"to":null,"subject":"s","body":"b"})"), false},
      {envelope_of("mailDraft", R"({"Subject":"s","subject":"s","body":"b"})"), false},
      {envelope_of("notesRead", R"({"maxNotes":3})"), false},
      {envelope_of("notesRead", R"({"maxNotes":3,"includeBody":true})"), true},
      {envelope_of("notesCreate", R"({"title":"t","body":"b","cc":[]})"), false},
      {envelope_of("remindersRead", R"({"completed":"true","maxReminders":3})"), false},
      {envelope_of("remindersCreate", R"({"title":"t"})"), false},
      {envelope_of("remindersCreate", R"({"list":"l","title":"t","dueLocalIso":"soon"})"), true},
      {envelope_of("contactsLookup", R"({"query":"q","maxResults":1})"), false},
      {envelope_of("contactsLookup", R"({"query":"q","maxResults":1,"fields":[]})"), true},
      {envelope_of("notificationDeliver", R"({"title":"t","subtitle":null,"body":"b"})"), true},
      {envelope_of("notesDelete", R"(["n"])"), false},
      {envelope_of("notesDelete", "null"), false},
      {R"({"capability":"notesDelete"})", false},
      {R"({"capability":"musicRead"})", true},
      {envelope_of("musicPause", "null"), true},
      {envelope_of("musicPause", "{}"), false},
      {R"({"capability":"mailRead","arguments":{},"extra":1})", false},
      {envelope_of("apple.mail.read", "{}"), false},
      {envelope_of("MailRead", "{}"), false},
      {R"({"arguments":{}})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_envelope(c.envelope).has_value(), c.reads) << c.envelope;
}

}  // namespace
}  // namespace vask::execution::apple_apps::resolver
