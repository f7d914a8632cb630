#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/resolver/capability_table.hpp"
#include "execution/apple_apps/resolver/resolver_fixtures.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::apple_apps::resolver {
namespace {

using contracts::ResolvedAppleAppArguments;
using foundation::Json;

struct KindCall {
  std::string capability_id;
  std::string arguments;
  std::string bound_key;  // a text member whose value the binding or scope covers
};

// One valid call of each of the 21 capabilities, in table order.
const std::vector<KindCall>& every_kind() {
  static const std::vector<KindCall> calls = {
      {"apple.mail.read", R"({"account":"Work","mailbox":"Inbox","maxMessages":3})", "mailbox"},
      {"apple.mail.draft", R"({"to":["a@b"],"cc":["Bob"],"subject":"s","body":"b"})", "subject"},
      {"apple.mail.send", R"({"to":["a@b"],"bcc":["c@d"],"subject":"s","body":"b"})", "body"},
      {"apple.mail.delete", R"({"mailbox":"Inbox","messageId":"m-1"})", "messageId"},
      {"apple.notes.read", R"({"folder":"F","maxNotes":4,"includeBody":true})", "folder"},
      {"apple.notes.create", R"({"account":"iCloud","title":"t","body":"b"})", "account"},
      {"apple.notes.update", R"({"noteId":"n-1","title":"t","body":"b"})", "title"},
      {"apple.notes.delete", R"({"noteId":"n-1"})", "noteId"},
      {"apple.reminders.read", R"({"list":"L","completed":false,"maxReminders":5})", "list"},
      {"apple.reminders.create", R"({"list":"L","title":"t","body":"b"})", "body"},
      {"apple.reminders.complete", R"({"reminderId":"r-1"})", "reminderId"},
      {"apple.reminders.delete", R"({"reminderId":"r-1"})", "reminderId"},
      {"apple.contacts.read", R"({"maxContacts":6})", ""},
      {"apple.contacts.lookup", R"({"query":"Ann","maxResults":2,"fields":["organization"]})",
       "query"},
      {"apple.contacts.create", R"({"firstName":"A","lastName":"B","phone":"+1 555"})", "phone"},
      {"apple.photos.read", R"({"maxPhotos":7})", ""},
      {"apple.photos.create_album", R"({"title":"Trip"})", "title"},
      {"apple.music.read", "{}", ""},
      {"apple.music.play", R"({"persistentId":"ABC123"})", "persistentId"},
      {"apple.music.pause", "{}", ""},
      {"apple.notification.deliver", R"({"title":"t","subtitle":"u","body":"b"})", "subtitle"},
  };
  return calls;
}

// The identifier that names what the call acts on: the destination of a write, the scope of a
// read.
std::string effect_identity(const ResolvedAppleAppCall& call) {
  if (!call.effect.destinations.empty()) return call.effect.destinations[0].canonical_identifier;
  return call.effect.canonical_resources.at(0).canonical_identifier;
}

Json reversed_members(const Json& object) {
  Json reversed = Json::object();
  for (auto member = object.rbegin(); member != object.rend(); ++member) {
    reversed[member.key()] = member.value();
  }
  return reversed;
}

TEST(ResolveRoundTripTest, EveryKindReadsBackToTheSameBytes) {
  ASSERT_EQ(every_kind().size(), kAppleAppCapabilities.size());
  for (std::size_t index = 0; index < every_kind().size(); ++index) {
    const KindCall& kind = every_kind()[index];
    SCOPED_TRACE(kind.capability_id);
    EXPECT_EQ(kind.capability_id, kAppleAppCapabilities[index].capability_id);
    const auto call = fixtures::resolve_text(kind.capability_id, kind.arguments, "/");
    ASSERT_TRUE(call) << call.error().message();
    const Json& value = call->arguments.value;
    EXPECT_EQ(value.at("kind"), kAppleAppCapabilities[index].request_tag);

    const auto record = ResolvedAppleAppArguments::from_json_value(value);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->to_json_text(), foundation::write_compact_json(value));
    EXPECT_EQ(record->alternative.index(), index);
    const auto shuffled = ResolvedAppleAppArguments::from_json_value(reversed_members(value));
    ASSERT_TRUE(shuffled);
    EXPECT_EQ(*shuffled, *record);

    EXPECT_EQ(fixtures::resolve_text(kind.capability_id, kind.arguments, "/"), call);
  }
}

TEST(ResolveRoundTripTest, OneAddedSpaceInABoundValueNamesAnotherObject) {
  for (const KindCall& kind : every_kind()) {
    if (kind.bound_key.empty()) continue;
    SCOPED_TRACE(kind.capability_id);
    Json changed = foundation::read_json(kind.arguments).value();
    changed[kind.bound_key] = changed[kind.bound_key].get<std::string>() + " ";
    const auto original = fixtures::resolve_text(kind.capability_id, kind.arguments, "/");
    const auto spaced = fixtures::resolve_text(kind.capability_id,
                                               foundation::write_compact_json(changed), "/");
    ASSERT_TRUE(original);
    ASSERT_TRUE(spaced);
    EXPECT_NE(effect_identity(*original), effect_identity(*spaced));
    EXPECT_NE(original->effect.resolved_argument_digest, spaced->effect.resolved_argument_digest);
    if (original->arguments.value.contains("binding")) {
      EXPECT_NE(original->arguments.value.at("binding"), spaced->arguments.value.at("binding"));
    }
  }
}

TEST(ResolveRoundTripTest, BindingsFollowTheBoundValuesOnly) {
  const auto binding = [](std::string_view capability_id, std::string_view arguments) {
    const auto call = fixtures::resolve_text(capability_id, arguments, "/");
    return call ? call->arguments.value.at("binding").get<std::string>() : call.error().message();
  };
  const std::string mail = R"({"to":["a@b","c@d"],"subject":"s","body":"b"})";
  EXPECT_NE(binding("apple.mail.draft", mail), binding("apple.mail.send", mail));
  EXPECT_NE(binding("apple.mail.draft", mail),
            binding("apple.mail.draft", R"({"to":["c@d","a@b"],"subject":"s","body":"b"})"));
  EXPECT_NE(binding("apple.mail.draft", mail),
            binding("apple.mail.draft", R"({"to":["a@b"],"cc":["c@d"],"subject":"s","body":"b"})"));
  EXPECT_EQ(binding("apple.reminders.complete", R"({"reminderId":"r"})"),
            binding("apple.reminders.delete", R"({"reminderId":"r"})"));
  EXPECT_NE(binding("apple.notes.create", R"({"title":"t","body":"b"})"),
            binding("apple.notes.create", R"({"account":"","folder":null,"title":"t","body":"b"})"));
  const std::string pause = binding("apple.music.pause", "{}");
  EXPECT_EQ(pause.size(), 64u);
  EXPECT_EQ(pause.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ResolveRoundTripTest, ReadsOfDifferentArgumentsHaveDifferentScopes) {
  const auto scope = [](std::string_view arguments) {
    return effect_identity(fixtures::resolve_text("apple.mail.read", arguments).value());
  };
  EXPECT_EQ(scope(R"({"mailbox":"Inbox"})"), scope(R"({"mailbox":"Inbox"})"));
  EXPECT_NE(scope(R"({"mailbox":"Inbox"})"), scope(R"({"mailbox":"Inbox","unreadOnly":true})"));
}

// A random JSON value: nested arrays and objects, huge and negative numbers, long and odd text.
Json random_value(std::mt19937_64& random, int depth) {
  const std::vector<std::string> keys = {"to", "cc", "subject", "body", "maxMessages", "title",
                                         "noteId", "fields", "list", "dueLocalIso", "x"};
  const std::vector<std::string> texts = {"", " ", "a@b", "Bob", std::string(1000, 'x'),
                                          "\xff\xfe", std::string("\0", 1), "2024-02-29T00:00:00",
                                          "email_addresses", "\u00e9\t\"/\\"};
  switch (random() % (depth > 3 ? 5 : 7)) {
    case 0: return nullptr;
    case 1: return random() % 2 == 0;
    case 2: return static_cast<std::uint64_t>(random());
    case 3: return -static_cast<std::int64_t>(random() % 1000) + 500;
    case 4: return texts[random() % texts.size()];
    case 5: {
      Json array = Json::array();
      for (std::uint64_t i = random() % 4; i > 0; --i) array.push_back(random_value(random, depth + 1));
      return array;
    }
    default: {
      Json object = Json::object();
      for (std::uint64_t i = random() % 5; i > 0; --i) {
        object[keys[random() % keys.size()]] = random_value(random, depth + 1);
      }
      return object;
    }
  }
}

TEST(ResolveRoundTripTest, RandomArgumentsGiveOnlyTheSevenSentences) {
  const std::vector<std::string> sentences = {
      "Apple application arguments do not match the selected capability",
      "Apple application request has invalid limit",
      "Apple application request has invalid text",
      "Apple application request has invalid email",
      "Apple application request has invalid to",
      "Apple application request has invalid due_local_iso",
      "Apple application request requires an isolated qualification root"};
  std::mt19937_64 random(20260317);
  for (int run = 0; run < 4000; ++run) {
    const auto& row = kAppleAppCapabilities[random() % kAppleAppCapabilities.size()];
    const bool with_root = random() % 2 == 0;
    const auto result = resolve_apple_app_arguments(
        fixtures::fixed_context(with_root ? std::optional<std::string>("/") : std::nullopt),
        row.capability_id, random_value(random, 0));
    if (result) continue;
    EXPECT_NE(std::find(sentences.begin(), sentences.end(), result.error().message()),
              sentences.end())
        << result.error().message();
  }
}

}  // namespace
}  // namespace vask::execution::apple_apps::resolver
