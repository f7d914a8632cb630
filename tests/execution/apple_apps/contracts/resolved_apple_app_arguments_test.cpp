#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"

namespace vask::execution::apple_apps::contracts {
namespace {

using foundation::Json;

Json parsed(std::string_view text) { return foundation::read_json(text).value(); }

foundation::Result<ResolvedAppleAppArguments> read_record(std::string_view text) {
  return ResolvedAppleAppArguments::from_json_value(parsed(text));
}

TEST(ResolvedAppleAppArgumentsTest, WritesTheCompactBytesOfTheFieldTable) {
  const ResolvedAppleAppArguments mail_read{resolved::MailRead{std::nullopt, "Inbox", 5, true}};
  EXPECT_EQ(mail_read.to_json_text(),
            R"({"kind":"mailRead","account":null,"mailbox":"Inbox","maxMessages":5,)"
            R"("unreadOnly":true})");
  EXPECT_EQ(mail_read.to_json_text().size(), 86u);
  EXPECT_EQ(ResolvedAppleAppArguments{resolved::MusicRead{}}.to_json_text(),
            R"({"kind":"musicRead"})");

  resolved::NotesUpdate update{{{}, "n", "t", "q\"b\\t\tc\x01/\xc3\xa9"}, "d"};
  EXPECT_EQ(ResolvedAppleAppArguments{update}.to_json_text(),
            "{\"kind\":\"notesUpdate\",\"noteId\":\"n\",\"title\":\"t\","
            "\"body\":\"q\\\"b\\\\t\\tc\\u0001/\xc3\xa9\",\"binding\":\"d\"}");
}

TEST(ResolvedAppleAppArgumentsTest, ReadsMembersInAnyOrderAndAbsentOptionalsAsNull) {
  const auto declared = read_record(
      R"({"kind":"mailRead","account":null,"mailbox":"Inbox","maxMessages":5,"unreadOnly":true})");
  const auto shuffled =
      read_record(R"({"unreadOnly":true,"maxMessages":5,"mailbox":"Inbox","kind":"mailRead"})");
  ASSERT_TRUE(declared);
  ASSERT_TRUE(shuffled);
  EXPECT_EQ(*declared, *shuffled);
  EXPECT_EQ(shuffled->to_json_text().size(), 86u);

  const auto reminders = read_record(R"({"kind":"remindersRead","completed":null,"maxReminders":3})");
  ASSERT_TRUE(reminders);
  EXPECT_EQ(reminders->to_json_text(),
            R"({"kind":"remindersRead","list":null,"completed":null,"maxReminders":3})");
}

TEST(ResolvedAppleAppArgumentsTest, ReaderAcceptsAndRefuses) {
  struct Case {
    std::string json;
    bool reads;
    std::string message_part;  // a fragment of the reader's message, when refused
  };
  const std::vector<Case> cases = {
      {R"({"kind":"musicRead"})", true, ""},
      {R"({"kind":"musicRead","anything":[1,{"x":null}]})", true, ""},
      {R"({"kind":"musicPause"})", false, "`binding`"},
      {R"({"kind":"MailRead"})", false, "unknown variant"},
      {R"({"kind":"read_mail"})", false, "unknown variant"},
      {R"({"kind":5})", false, ""},
      {R"({"mailbox":"Inbox"})", false, "missing field `kind`"},
      {"null", false, "internally tagged enum ResolvedAppleAppArguments"},
      {"\"mailRead\"", false, "internally tagged enum ResolvedAppleAppArguments"},
      {R"({"kind":"mailSend","to":[],"cc":[],"bcc":[],"subject":"s","body":"b","binding":"x",)"
       R"("extra":1})",
       false, "one of `to`, `cc`, `bcc`, `subject`, `body`, `binding`"},
      {R"({"kind":"notesDelete","noteId":"n","binding":"b","x":1})", false,
       "`noteId` or `binding`"},
      {R"({"kind":"photosRead","maxPhotos":1,"x":1})", false, "expected `maxPhotos`"},
      {R"({"kind":"photosRead","maxPhotos":5.0})", false, ""},
      {R"({"kind":"photosRead","maxPhotos":-1})", false, ""},
      {R"({"kind":"photosRead","maxPhotos":"2"})", false, ""},
      {R"({"kind":"photosRead","maxPhotos":0})", true, ""},
      {R"({"kind":"photosRead","maxPhotos":18446744073709551615})", true, ""},
      {R"({"kind":"notesDelete","noteId":null,"binding":"b"})", false, ""},
      {R"({"kind":"mailDraft","to":null,"cc":[],"bcc":[],"subject":"","body":"","binding":""})",
       false, ""},
      {R"({"kind":"mailSend","to":[],"cc":[],"bcc":[],"subject":"","body":"","binding":"no"})",
       true, ""},
      {R"({"kind":"mailRead","account":null,"mailbox":"","maxMessages":1,"unreadOnly":false})",
       true, ""},
      {R"({"kind":"mailRead","mailbox":"","maxMessages":1})", false, "missing field `unreadOnly`"},
  };
  for (const Case& c : cases) {
    const auto read = read_record(c.json);
    EXPECT_EQ(read.has_value(), c.reads) << c.json;
    if (!read) {
      EXPECT_NE(read.error().message.find(c.message_part), std::string::npos)
          << c.json << " -> " << read.error().message;
    }
  }
}

}  // namespace
}  // namespace vask::execution::apple_apps::contracts
