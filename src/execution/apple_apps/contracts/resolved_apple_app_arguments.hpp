// The exact arguments of one Apple-app call: which of the 21 operations to perform and every
// value the runtime needs for it, as resolution left them (never trimmed or rewritten). It travels
// as the "value" object of the resolved execution arguments, tagged by its member "kind", and the
// runtime reads it back before it executes or verifies. The record carries no bounds: its reader
// accepts any value of the right JSON type.
//
// Writing: "kind" first, then every field of the operation in declared order, an absent optional
// value as null. The compact text has no white space and escapes only the quotation mark, the
// backslash and characters below U+0020; read scopes are digested over it, so its bytes matter.
// Reading: "kind" at any position; members in any order; unknown, repeated or mistyped members
// and missing required ones are refused; an optional member may be null or left out. "musicRead"
// ignores any further members. A JSON array of the "kind" value and the fields in order is also
// read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::apple_apps::contracts {

using OptionalText = std::optional<std::string>;
using TextList = std::vector<std::string>;

// The 21 operations of the record, in declaration order. Where the request of an operation
// carries exactly the record's values (all but `binding`), those values are declared once, as the
// operation's `...Fields` struct, which the request reads with the same rules; the record of a
// write is its fields with the binding added (Bound).
namespace resolved {

// A write's record: the values of `Fields`, then `binding`; tagged and named as `Fields`.
template <class Fields>
struct Bound : Fields {
  std::string binding;
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record(Fields::tag, Fields::json_fields(), required(&Bound::binding, "binding"));
  }
  friend bool operator==(const Bound&, const Bound&) = default;
};

// The fields of a record or request whose members are all declared by `json_fields()`.
template <class Self>
struct ClosedFields {
  static constexpr auto json_record() {
    return foundation::record_fields::closed_record(Self::tag, Self::json_fields());
  }
  friend bool operator==(const ClosedFields&, const ClosedFields&) = default;
};

struct MailRead {
  static constexpr std::string_view tag = "mailRead";
  OptionalText account;
  std::string mailbox;
  std::uint64_t max_messages = 0;
  bool unread_only = false;
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = MailRead;
    return closed_record(tag, optional(&T::account, "account"), required(&T::mailbox, "mailbox"),
                         required(&T::max_messages, "maxMessages"),
                         required(&T::unread_only, "unreadOnly"));
  }
  friend bool operator==(const MailRead&, const MailRead&) = default;
};

// The values of a mail draft and a mail send, which differ only in "kind".
struct MailMessage {
  TextList to;
  TextList cc;
  TextList bcc;
  std::string subject;
  std::string body;
  std::string binding;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = MailMessage;
    return field_group(required(&T::to, "to"), required(&T::cc, "cc"), required(&T::bcc, "bcc"),
                       required(&T::subject, "subject"), required(&T::body, "body"),
                       required(&T::binding, "binding"));
  }
  friend bool operator==(const MailMessage&, const MailMessage&) = default;
};
struct MailDraft : MailMessage, ClosedFields<MailDraft> {
  static constexpr std::string_view tag = "mailDraft";
  friend bool operator==(const MailDraft&, const MailDraft&) = default;
};
struct MailSend : MailMessage, ClosedFields<MailSend> {
  static constexpr std::string_view tag = "mailSend";
  friend bool operator==(const MailSend&, const MailSend&) = default;
};

struct MailDeleteFields : ClosedFields<MailDeleteFields> {
  static constexpr std::string_view tag = "mailDelete";
  OptionalText account;
  std::string mailbox;
  std::string message_id;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = MailDeleteFields;
    return field_group(optional(&T::account, "account"), required(&T::mailbox, "mailbox"),
                       required(&T::message_id, "messageId"));
  }
  friend bool operator==(const MailDeleteFields&, const MailDeleteFields&) = default;
};
using MailDelete = Bound<MailDeleteFields>;

struct NotesRead : ClosedFields<NotesRead> {
  static constexpr std::string_view tag = "notesRead";
  OptionalText account;
  OptionalText folder;
  std::uint64_t max_notes = 0;
  bool include_body = false;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = NotesRead;
    return field_group(optional(&T::account, "account"), optional(&T::folder, "folder"),
                       required(&T::max_notes, "maxNotes"),
                       required(&T::include_body, "includeBody"));
  }
  friend bool operator==(const NotesRead&, const NotesRead&) = default;
};

struct NotesCreateFields : ClosedFields<NotesCreateFields> {
  static constexpr std::string_view tag = "notesCreate";
  OptionalText account;
  OptionalText folder;
  std::string title;
  std::string body;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = NotesCreateFields;
    return field_group(optional(&T::account, "account"), optional(&T::folder, "folder"),
                       required(&T::title, "title"), required(&T::body, "body"));
  }
  friend bool operator==(const NotesCreateFields&, const NotesCreateFields&) = default;
};
using NotesCreate = Bound<NotesCreateFields>;

struct NotesUpdateFields : ClosedFields<NotesUpdateFields> {
  static constexpr std::string_view tag = "notesUpdate";
  std::string note_id;
  std::string title;
  std::string body;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = NotesUpdateFields;
    return field_group(required(&T::note_id, "noteId"), required(&T::title, "title"),
                       required(&T::body, "body"));
  }
  friend bool operator==(const NotesUpdateFields&, const NotesUpdateFields&) = default;
};
using NotesUpdate = Bound<NotesUpdateFields>;

struct NotesDeleteFields : ClosedFields<NotesDeleteFields> {
  static constexpr std::string_view tag = "notesDelete";
  std::string note_id;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    return field_group(required(&NotesDeleteFields::note_id, "noteId"));
  }
  friend bool operator==(const NotesDeleteFields&, const NotesDeleteFields&) = default;
};
using NotesDelete = Bound<NotesDeleteFields>;

struct RemindersRead : ClosedFields<RemindersRead> {
  static constexpr std::string_view tag = "remindersRead";
  OptionalText list;
  std::optional<bool> completed;
  std::uint64_t max_reminders = 0;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = RemindersRead;
    return field_group(optional(&T::list, "list"), optional(&T::completed, "completed"),
                       required(&T::max_reminders, "maxReminders"));
  }
  friend bool operator==(const RemindersRead&, const RemindersRead&) = default;
};

struct RemindersCreateFields : ClosedFields<RemindersCreateFields> {
  static constexpr std::string_view tag = "remindersCreate";
  std::string list;
  std::string title;
  OptionalText body;
  OptionalText due_local_iso;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = RemindersCreateFields;
    return field_group(required(&T::list, "list"), required(&T::title, "title"),
                       optional(&T::body, "body"), optional(&T::due_local_iso, "dueLocalIso"));
  }
  friend bool operator==(const RemindersCreateFields&, const RemindersCreateFields&) = default;
};
using RemindersCreate = Bound<RemindersCreateFields>;

// The values of completing and of deleting a reminder, which differ only in "kind".
struct ReminderAction {
  std::string reminder_id;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    return field_group(required(&ReminderAction::reminder_id, "reminderId"));
  }
  friend bool operator==(const ReminderAction&, const ReminderAction&) = default;
};
struct RemindersCompleteFields : ReminderAction, ClosedFields<RemindersCompleteFields> {
  static constexpr std::string_view tag = "remindersComplete";
  friend bool operator==(const RemindersCompleteFields&, const RemindersCompleteFields&) = default;
};
using RemindersComplete = Bound<RemindersCompleteFields>;
struct RemindersDeleteFields : ReminderAction, ClosedFields<RemindersDeleteFields> {
  static constexpr std::string_view tag = "remindersDelete";
  friend bool operator==(const RemindersDeleteFields&, const RemindersDeleteFields&) = default;
};
using RemindersDelete = Bound<RemindersDeleteFields>;

struct ContactsRead : ClosedFields<ContactsRead> {
  static constexpr std::string_view tag = "contactsRead";
  std::uint64_t max_contacts = 0;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    return field_group(required(&ContactsRead::max_contacts, "maxContacts"));
  }
  friend bool operator==(const ContactsRead&, const ContactsRead&) = default;
};

struct ContactsLookup : ClosedFields<ContactsLookup> {
  static constexpr std::string_view tag = "contactsLookup";
  std::string query;
  std::uint64_t max_results = 0;
  TextList fields;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = ContactsLookup;
    return field_group(required(&T::query, "query"), required(&T::max_results, "maxResults"),
                       required(&T::fields, "fields"));
  }
  friend bool operator==(const ContactsLookup&, const ContactsLookup&) = default;
};

struct ContactsCreateFields : ClosedFields<ContactsCreateFields> {
  static constexpr std::string_view tag = "contactsCreate";
  std::string first_name;
  std::string last_name;
  OptionalText organization;
  OptionalText email;
  OptionalText phone;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = ContactsCreateFields;
    return field_group(required(&T::first_name, "firstName"),
                       required(&T::last_name, "lastName"),
                       optional(&T::organization, "organization"), optional(&T::email, "email"),
                       optional(&T::phone, "phone"));
  }
  friend bool operator==(const ContactsCreateFields&, const ContactsCreateFields&) = default;
};
using ContactsCreate = Bound<ContactsCreateFields>;

struct PhotosRead : ClosedFields<PhotosRead> {
  static constexpr std::string_view tag = "photosRead";
  std::uint64_t max_photos = 0;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    return field_group(required(&PhotosRead::max_photos, "maxPhotos"));
  }
  friend bool operator==(const PhotosRead&, const PhotosRead&) = default;
};

struct PhotosCreateAlbumFields : ClosedFields<PhotosCreateAlbumFields> {
  static constexpr std::string_view tag = "photosCreateAlbum";
  std::string title;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    return field_group(required(&PhotosCreateAlbumFields::title, "title"));
  }
  friend bool operator==(const PhotosCreateAlbumFields&, const PhotosCreateAlbumFields&) = default;
};
using PhotosCreateAlbum = Bound<PhotosCreateAlbumFields>;

// Open: a music read ignores whatever members come beside "kind".
struct MusicRead {
  static constexpr std::string_view tag = "musicRead";
  static constexpr auto json_record() { return foundation::record_fields::open_record(tag); }
  friend bool operator==(const MusicRead&, const MusicRead&) = default;
};

struct MusicPlayFields : ClosedFields<MusicPlayFields> {
  static constexpr std::string_view tag = "musicPlay";
  std::string persistent_id;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    return field_group(required(&MusicPlayFields::persistent_id, "persistentId"));
  }
  friend bool operator==(const MusicPlayFields&, const MusicPlayFields&) = default;
};
using MusicPlay = Bound<MusicPlayFields>;

// A pause has no values: its binding is the same for every pause.
struct MusicPause {
  static constexpr std::string_view tag = "musicPause";
  std::string binding;
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record(tag, required(&MusicPause::binding, "binding"));
  }
  friend bool operator==(const MusicPause&, const MusicPause&) = default;
};

struct NotificationDeliverFields : ClosedFields<NotificationDeliverFields> {
  static constexpr std::string_view tag = "notificationDeliver";
  std::string title;
  OptionalText subtitle;
  std::string body;
  static constexpr auto json_fields() {
    using namespace foundation::record_fields;
    using T = NotificationDeliverFields;
    return field_group(required(&T::title, "title"), optional(&T::subtitle, "subtitle"),
                       required(&T::body, "body"));
  }
  friend bool operator==(const NotificationDeliverFields&,
                         const NotificationDeliverFields&) = default;
};
using NotificationDeliver = Bound<NotificationDeliverFields>;

}  // namespace resolved

struct ResolvedAppleAppArguments {
  static constexpr std::string_view tag_key = "kind";
  static constexpr std::string_view union_name = "ResolvedAppleAppArguments";

  std::variant<resolved::MailRead, resolved::MailDraft, resolved::MailSend, resolved::MailDelete,
               resolved::NotesRead, resolved::NotesCreate, resolved::NotesUpdate,
               resolved::NotesDelete, resolved::RemindersRead, resolved::RemindersCreate,
               resolved::RemindersComplete, resolved::RemindersDelete, resolved::ContactsRead,
               resolved::ContactsLookup, resolved::ContactsCreate, resolved::PhotosRead,
               resolved::PhotosCreateAlbum, resolved::MusicRead, resolved::MusicPlay,
               resolved::MusicPause, resolved::NotificationDeliver>
      alternative;

  // The record as a JSON object, "kind" first. Does not fail.
  foundation::Json to_json_value() const;

  // The same object as compact JSON text (UTF-8). Does not fail.
  std::string to_json_text() const;

  // Reads the record from a JSON value. Errors: the record reader's (kJsonRecordInvalid), whose
  // messages are meant for no one outside the runtime that reads the record.
  static foundation::Result<ResolvedAppleAppArguments> from_json_value(
      const foundation::Json& value);

  friend bool operator==(const ResolvedAppleAppArguments&,
                         const ResolvedAppleAppArguments&) = default;
};

}  // namespace vask::execution::apple_apps::contracts
