// The model-facing request of the 21 Apple-app capabilities: one variant per capability holding
// the fields written for it (by a model, a workflow step or the briefing), defaults filled in and
// optional values not given kept empty. It is only ever read, from the envelope that resolution
// builds: {"capability": <tag>, "arguments": <the caller's object>}. This fixes the shape only;
// resolution judges the values.
//
// Payload reading: keys in input order, compared exactly; an unknown key or a value of another
// kind refuses the read at once; then a missing required field refuses it. A count is a JSON
// integer of 0 or more (20.0, 2e1, -1 and "20" are refused). Null is accepted only by optional
// texts and optional flags; a defaulted field given as null is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::apple_apps::resolver {

using contracts::OptionalText;
using contracts::TextList;

// The 21 variants of the request, in declaration order. Where a request carries exactly the
// values of its resolved record (less the binding), it is the record's fields struct itself.
namespace request {

struct MailRead {
  static constexpr std::string_view tag = "mailRead";
  OptionalText account;
  std::string mailbox = "inbox";
  std::uint64_t max_messages = 20;
  bool unread_only = false;
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = MailRead;
    return closed_record(tag, optional(&T::account, "account"), defaulted(&T::mailbox, "mailbox"),
                         defaulted(&T::max_messages, "maxMessages"),
                         defaulted(&T::unread_only, "unreadOnly"));
  }
};

// The values of a draft and a send; a draft may leave `to` out, a send may not.
struct MailMessage {
  TextList to;
  TextList cc;
  TextList bcc;
  std::string subject;
  std::string body;
  // The fields after `to`.
  static constexpr auto copies_and_text() {
    using namespace foundation::record_fields;
    using T = MailMessage;
    return field_group(defaulted(&T::cc, "cc"), defaulted(&T::bcc, "bcc"),
                       required(&T::subject, "subject"), required(&T::body, "body"));
  }
};
struct MailDraft : MailMessage {
  static constexpr std::string_view tag = "mailDraft";
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record(tag, defaulted(&MailMessage::to, "to"), copies_and_text());
  }
};
struct MailSend : MailMessage {
  static constexpr std::string_view tag = "mailSend";
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return closed_record(tag, required(&MailMessage::to, "to"), copies_and_text());
  }
};

using MailDelete = contracts::resolved::MailDeleteFields;
using NotesRead = contracts::resolved::NotesRead;
using NotesCreate = contracts::resolved::NotesCreateFields;
using NotesUpdate = contracts::resolved::NotesUpdateFields;
using NotesDelete = contracts::resolved::NotesDeleteFields;
using RemindersRead = contracts::resolved::RemindersRead;
using RemindersCreate = contracts::resolved::RemindersCreateFields;
using RemindersComplete = contracts::resolved::RemindersCompleteFields;
using RemindersDelete = contracts::resolved::RemindersDeleteFields;
using ContactsRead = contracts::resolved::ContactsRead;
using ContactsLookup = contracts::resolved::ContactsLookup;
using ContactsCreate = contracts::resolved::ContactsCreateFields;
using PhotosRead = contracts::resolved::PhotosRead;
using PhotosCreateAlbum = contracts::resolved::PhotosCreateAlbumFields;
using MusicRead = contracts::resolved::MusicRead;
using MusicPlay = contracts::resolved::MusicPlayFields;
using NotificationDeliver = contracts::resolved::NotificationDeliverFields;

// Takes no arguments.
struct MusicPause {
  static constexpr std::string_view tag = "musicPause";
};

}  // namespace request

struct AppleAppRequest {
  std::variant<request::MailRead, request::MailDraft, request::MailSend, request::MailDelete,
               request::NotesRead, request::NotesCreate, request::NotesUpdate, request::NotesDelete,
               request::RemindersRead, request::RemindersCreate, request::RemindersComplete,
               request::RemindersDelete, request::ContactsRead, request::ContactsLookup,
               request::ContactsCreate, request::PhotosRead, request::PhotosCreateAlbum,
               request::MusicRead, request::MusicPlay, request::MusicPause,
               request::NotificationDeliver>
      variant;

  // Reads the envelope: an object whose only keys are "capability" (one of the 21 tags, exactly)
  // and "arguments" (in either order). "musicRead" and "musicPause" take no arguments (absent or
  // null); every other tag needs an arguments object. Errors: kJsonRecordInvalid, naming the
  // first fault; no partial request is kept.
  static foundation::Result<AppleAppRequest> from_json_value(const foundation::Json& envelope);
};

}  // namespace vask::execution::apple_apps::resolver
