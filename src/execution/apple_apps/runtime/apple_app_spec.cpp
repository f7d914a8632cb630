#include "execution/apple_apps/runtime/apple_app_spec.hpp"

#include <initializer_list>
#include <string>
#include <utility>

namespace vask::execution::apple_apps::runtime {
namespace {

using foundation::Json;
using Property = std::pair<const char*, Json>;

Json closed(std::initializer_list<const char*> required, std::initializer_list<Property> properties) {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  schema["required"] = Json::array();
  for (const char* name : required) schema["required"].push_back(name);
  schema["properties"] = Json::object();
  for (const auto& [name, property] : properties) schema["properties"][name] = property;
  return schema;
}

Json nullable_string() { return Json{{"type", Json::array({"string", "null"})}}; }
Json nullable_boolean() { return Json{{"type", Json::array({"boolean", "null"})}}; }
Json nullable_string(int max_length) {
  return Json{{"type", Json::array({"string", "null"})}, {"maxLength", max_length}};
}
Json text(int min_length) { return Json{{"type", "string"}, {"minLength", min_length}}; }
Json text(int min_length, int max_length) {
  return Json{{"type", "string"}, {"minLength", min_length}, {"maxLength", max_length}};
}
Json count(int maximum) { return Json{{"type", "integer"}, {"minimum", 1}, {"maximum", maximum}}; }

Json mail_read() {
  Json mailbox = text(1, 256);
  mailbox["default"] = "inbox";
  Json max_messages = count(50);
  max_messages["default"] = 20;
  return closed({}, {{"account", nullable_string(256)},
                     {"mailbox", mailbox},
                     {"maxMessages", max_messages},
                     {"unreadOnly", Json{{"type", "boolean"}, {"default", false}}}});
}
Json mail_message(Json (*recipients)()) {
  return closed({"to", "subject", "body"}, {{"to", recipients()},
                                            {"cc", recipients()},
                                            {"bcc", recipients()},
                                            {"subject", text(1, 998)},
                                            {"body", text(1, 20000)}});
}
Json mail_send() { return mail_message(email_array); }
Json mail_draft() {
  Json schema = mail_message(mail_draft_recipient_array);
  schema["required"] = Json::array({"subject", "body"});
  return schema;
}
Json mail_delete() {
  return closed({"mailbox", "messageId"}, {{"account", nullable_string(256)},
                                           {"mailbox", text(1, 256)},
                                           {"messageId", text(1, 1024)}});
}
Json notes_read() {
  return closed({"maxNotes", "includeBody"}, {{"account", nullable_string()},
                                              {"folder", nullable_string()},
                                              {"maxNotes", count(50)},
                                              {"includeBody", Json{{"type", "boolean"}}}});
}
Json notes_create() {
  return closed({"title", "body"}, {{"account", nullable_string()},
                                    {"folder", nullable_string()},
                                    {"title", text(1, 512)},
                                    {"body", text(1, 20000)}});
}
Json notes_update() {
  return closed({"noteId", "title", "body"},
                {{"noteId", text(1)}, {"title", text(1)}, {"body", text(1)}});
}
Json notes_delete() { return closed({"noteId"}, {{"noteId", text(1)}}); }
Json reminders_read() {
  return closed({"maxReminders"}, {{"list", nullable_string()},
                                   {"completed", nullable_boolean()},
                                   {"maxReminders", count(100)}});
}
Json reminders_create() {
  return closed({"list", "title"}, {{"list", text(1)},
                                    {"title", text(1)},
                                    {"body", nullable_string()},
                                    {"dueLocalIso", nullable_string()}});
}
Json reminder_action() { return closed({"reminderId"}, {{"reminderId", text(1)}}); }
Json contacts_read() { return closed({"maxContacts"}, {{"maxContacts", count(50)}}); }
Json contacts_lookup() {
  const Json fields = {{"type", "array"},
                       {"minItems", 1},
                       {"maxItems", 3},
                       {"uniqueItems", true},
                       {"items",
                        {{"enum", Json::array({"email_addresses", "phone_numbers", "organization"})}}}};
  return closed({"query", "maxResults", "fields"},
                {{"query", text(1, 256)}, {"maxResults", count(10)}, {"fields", fields}});
}
Json contacts_create() {
  return closed({"firstName", "lastName"}, {{"firstName", text(1)},
                                            {"lastName", text(1)},
                                            {"organization", nullable_string()},
                                            {"email", nullable_string()},
                                            {"phone", nullable_string()}});
}
Json photos_read() { return closed({"maxPhotos"}, {{"maxPhotos", count(50)}}); }
Json photos_create_album() { return closed({"title"}, {{"title", text(1, 256)}}); }
Json no_arguments() { return closed({}, {}); }
Json music_play() { return closed({"persistentId"}, {{"persistentId", text(1, 128)}}); }
Json notification_deliver() {
  return closed({"title", "body"},
                {{"title", text(1)}, {"subtitle", nullable_string()}, {"body", text(1)}});
}

constexpr std::string_view kMail = "macos.automation.mail";
constexpr std::string_view kNotes = "macos.automation.notes";
constexpr std::string_view kReminders = "macos.automation.reminders";
constexpr std::string_view kContacts = "macos.automation.contacts";
constexpr std::string_view kPhotos = "macos.automation.photos";
constexpr std::string_view kMusic = "macos.automation.music";

#define VASK_APPLE_APP_IDS(id) id, id ".native.macos.v1", id ".postcondition.v1"

struct SpecRowText {
  std::string_view capability_id;
  std::string_view executor_id;
  std::string_view verifier_id;
  std::string_view router_description;
  std::string_view required_permission;
  Json (*arguments_schema)();
};

constexpr SpecRowText kSpecs[] = {
    {VASK_APPLE_APP_IDS("apple.mail.read"),
     "Read Apple Mail messages, optionally unread only, with a verified returned count. Defaults "
     "to the primary inbox; inspects at most 200 recent messages.",
     kMail, mail_read},
    {VASK_APPLE_APP_IDS("apple.mail.draft"),
     "Create one exact unsent draft in Mail; never send it. An explicitly requested email draft "
     "is this native deliverable even when the user does not name Mail.",
     kMail, mail_draft},
    {VASK_APPLE_APP_IDS("apple.mail.send"),
     "Send one exact message through Mail; never treat a draft as a send.", kMail, mail_send},
    {VASK_APPLE_APP_IDS("apple.mail.delete"),
     "Move one exact Mail message to Trash by native message identifier.", kMail, mail_delete},
    {VASK_APPLE_APP_IDS("apple.notes.read"),
     "Read a bounded set of notes from one optional account and folder.", kNotes, notes_read},
    {VASK_APPLE_APP_IDS("apple.notes.create"),
     "Create and verify one note in an exact Notes container.", kNotes, notes_create},
    {VASK_APPLE_APP_IDS("apple.notes.update"),
     "Update and verify one exact Notes item by native identifier.", kNotes, notes_update},
    {VASK_APPLE_APP_IDS("apple.notes.delete"),
     "Delete and verify absence of one exact Notes item by native identifier.", kNotes,
     notes_delete},
    {VASK_APPLE_APP_IDS("apple.reminders.read"),
     "Read a bounded set of reminders from one optional list and completion state.", kReminders,
     reminders_read},
    {VASK_APPLE_APP_IDS("apple.reminders.create"),
     "Create and verify one reminder in an exact list.", kReminders, reminders_create},
    {VASK_APPLE_APP_IDS("apple.reminders.complete"), "Complete and verify one exact reminder.",
     kReminders, reminder_action},
    {VASK_APPLE_APP_IDS("apple.reminders.delete"),
     "Delete and verify absence of one exact reminder.", kReminders, reminder_action},
    {VASK_APPLE_APP_IDS("apple.contacts.read"), "Read a bounded set of Contacts records.",
     kContacts, contacts_read},
    {VASK_APPLE_APP_IDS("apple.contacts.lookup"),
     "Perform a deterministic, bounded, case-insensitive Contacts lookup by exact query text "
     "across name and organization, returning only requested fields.",
     kContacts, contacts_lookup},
    {VASK_APPLE_APP_IDS("apple.contacts.create"), "Create and verify one exact Contacts record.",
     kContacts, contacts_create},
    {VASK_APPLE_APP_IDS("apple.photos.read"), "Read bounded metadata for Photos media items.",
     kPhotos, photos_read},
    {VASK_APPLE_APP_IDS("apple.photos.create_album"),
     "Create and verify one uniquely named Photos album.", kPhotos, photos_create_album},
    {VASK_APPLE_APP_IDS("apple.music.read"),
     "Read current Music playback state and track metadata.", kMusic, no_arguments},
    {VASK_APPLE_APP_IDS("apple.music.play"),
     "Play and verify one exact Music track by persistent identifier.", kMusic, music_play},
    {VASK_APPLE_APP_IDS("apple.music.pause"), "Pause Music and verify it is no longer playing.",
     kMusic, no_arguments},
    {VASK_APPLE_APP_IDS("apple.notification.deliver"),
     "Submit one exact local macOS notification.", "macos.notifications", notification_deliver},
};

#undef VASK_APPLE_APP_IDS

}  // namespace

std::optional<AppleAppSpec> spec(std::string_view capability_id) {
  for (const SpecRowText& row : kSpecs) {
    if (row.capability_id != capability_id) continue;
    return AppleAppSpec{row.arguments_schema(), row.capability_id, row.router_description,
                        row.required_permission, row.executor_id, row.verifier_id};
  }
  return std::nullopt;
}

Json email_array() {
  return Json{{"type", "array"},
              {"maxItems", 100},
              {"items",
               {{"type", "string"}, {"minLength", 3}, {"maxLength", 254}, {"format", "email"}}}};
}

Json mail_draft_recipient_array() {
  return Json{{"type", "array"},
              {"maxItems", 100},
              {"items", {{"type", "string"}, {"minLength", 1}, {"maxLength", 254}}}};
}

direct::NativeExecutionFailure failure() {
  return {"apple_arguments_invalid", "apple_arguments_invalid", false};
}

}  // namespace vask::execution::apple_apps::runtime
