#include "execution/apple_apps/resolver/capability_table.hpp"

namespace vask::execution::apple_apps::resolver {

const std::array<AppleAppCapability, kAppleAppCapabilityCount> kAppleAppCapabilities{{
    {"apple.mail.read", "mailRead", "read_mail", EffectClass::read},
    {"apple.mail.draft", "mailDraft", "draft_mail", EffectClass::write},
    {"apple.mail.send", "mailSend", "send_mail", EffectClass::send},
    {"apple.mail.delete", "mailDelete", "delete_mail", EffectClass::write},
    {"apple.notes.read", "notesRead", "read_notes", EffectClass::read},
    {"apple.notes.create", "notesCreate", "create_note", EffectClass::write},
    {"apple.notes.update", "notesUpdate", "update_note", EffectClass::write},
    {"apple.notes.delete", "notesDelete", "delete_note", EffectClass::write},
    {"apple.reminders.read", "remindersRead", "read_reminders", EffectClass::read},
    {"apple.reminders.create", "remindersCreate", "create_reminder", EffectClass::write},
    {"apple.reminders.complete", "remindersComplete", "complete_reminder", EffectClass::write},
    {"apple.reminders.delete", "remindersDelete", "delete_reminder", EffectClass::write},
    {"apple.contacts.read", "contactsRead", "read_contacts", EffectClass::read},
    {"apple.contacts.lookup", "contactsLookup", "lookup_contacts", EffectClass::read},
    {"apple.contacts.create", "contactsCreate", "create_contact", EffectClass::write},
    {"apple.photos.read", "photosRead", "read_photos", EffectClass::read},
    {"apple.photos.create_album", "photosCreateAlbum", "create_photo_album", EffectClass::write},
    {"apple.music.read", "musicRead", "read_music", EffectClass::read},
    {"apple.music.play", "musicPlay", "play_music", EffectClass::write},
    {"apple.music.pause", "musicPause", "pause_music", EffectClass::write},
    {"apple.notification.deliver", "notificationDeliver", "deliver_notification",
     EffectClass::write},
}};

std::optional<std::size_t> find_apple_app_capability(std::string_view capability_id) {
  for (std::size_t index = 0; index < kAppleAppCapabilities.size(); ++index) {
    if (kAppleAppCapabilities[index].capability_id == capability_id) return index;
  }
  return std::nullopt;
}

std::string_view application_component(std::string_view capability_id) {
  const std::size_t first = capability_id.find('.') + 1;
  return capability_id.substr(first, capability_id.find('.', first) - first);
}

}  // namespace vask::execution::apple_apps::resolver
