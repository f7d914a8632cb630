#include "execution/apple_apps/resolver/normalize.hpp"

#include <tuple>
#include <utility>

#include "execution/apple_apps/resolver/binding.hpp"
#include "execution/apple_apps/resolver/field_checks.hpp"

namespace vask::execution::apple_apps::resolver {
namespace {

using contracts::AppleAppsResult;
namespace resolved = contracts::resolved;
using Resolved = contracts::ResolvedAppleAppArguments;
using field_checks::optional;
using field_checks::required;

// The bounds of the fields, in scalar values, and of the read counts.
constexpr std::size_t kName = 256;
constexpr std::size_t kMessageId = 1024;
constexpr std::size_t kNativeId = 2048;
constexpr std::size_t kTitle = 512;
constexpr std::size_t kBody = 20000;
constexpr std::size_t kShortBody = 4096;
constexpr std::size_t kDueLocalIso = 32;
constexpr std::size_t kEmail = 254;
constexpr std::size_t kPhone = 64;
constexpr std::size_t kPersistentId = 128;
constexpr std::uint64_t kMaxItems = 50;
constexpr std::uint64_t kMaxReminders = 100;
constexpr std::uint64_t kMaxLookupResults = 10;

// Runs `checks` in order and stops at the first failure.
template <class... Checks>
AppleAppsResult<void> all_of(Checks&&... checks) {
  AppleAppsResult<void> result;
  static_cast<void>(((result = checks(), result.has_value()) && ...));
  return result;
}

AppleAppsResult<Resolved> record_of(auto alternative) {
  return Resolved{std::move(alternative)};
}

// A checked write: its fields with `binding` added.
template <class Fields>
AppleAppsResult<Resolved> bound(AppleAppsResult<void> checked, Fields fields,
                                const auto& bound_values) {
  if (!checked) return std::unexpected(std::move(checked.error()));
  std::string binding = resolver::bind(bound_values);
  return record_of(resolved::Bound<Fields>{std::move(fields), std::move(binding)});
}

// A checked read: its values unchanged.
template <class Read>
AppleAppsResult<Resolved> unbound(AppleAppsResult<void> checked, Read read) {
  if (!checked) return std::unexpected(std::move(checked.error()));
  return record_of(std::move(read));
}

AppleAppsResult<Resolved> normalize_one(request::MailRead request) {
  auto checked = all_of([&] { return field_checks::limit(request.max_messages, kMaxItems); },
                        [&] { return optional(request.account, kName); },
                        [&] { return required(request.mailbox, kName); });
  if (!checked) return std::unexpected(std::move(checked.error()));
  return record_of(resolved::MailRead{std::move(request.account), std::move(request.mailbox),
                                      request.max_messages, request.unread_only});
}

template <class Message>
AppleAppsResult<Resolved> normalize_mail(request::MailMessage request, std::string word,
                                         bool send) {
  auto checked = field_checks::mail({request.to, request.cc, request.bcc, request.subject,
                                     request.body},
                                    send, !send);
  if (!checked) return std::unexpected(std::move(checked.error()));
  std::string binding = resolver::bind(std::tuple(word, request.to, request.cc, request.bcc,
                                                  request.subject, request.body));
  Message message;
  message.to = std::move(request.to);
  message.cc = std::move(request.cc);
  message.bcc = std::move(request.bcc);
  message.subject = std::move(request.subject);
  message.body = std::move(request.body);
  message.binding = std::move(binding);
  return record_of(std::move(message));
}

AppleAppsResult<Resolved> normalize_one(request::MailDraft request) {
  return normalize_mail<resolved::MailDraft>(std::move(request), "draft", false);
}

AppleAppsResult<Resolved> normalize_one(request::MailSend request) {
  return normalize_mail<resolved::MailSend>(std::move(request), "send", true);
}

AppleAppsResult<Resolved> normalize_one(request::MailDelete request) {
  auto checked = all_of([&] { return optional(request.account, kName); },
                        [&] { return required(request.mailbox, kName); },
                        [&] { return required(request.message_id, kMessageId); });
  return bound(std::move(checked), request,
               std::tuple(request.account, request.mailbox, request.message_id));
}

AppleAppsResult<Resolved> normalize_one(request::NotesRead request) {
  auto checked = all_of([&] { return field_checks::limit(request.max_notes, kMaxItems); },
                        [&] { return optional(request.account, kName); },
                        [&] { return optional(request.folder, kName); });
  return unbound(std::move(checked), std::move(request));
}

AppleAppsResult<Resolved> normalize_one(request::NotesCreate request) {
  auto checked = all_of([&] { return optional(request.account, kName); },
                        [&] { return optional(request.folder, kName); },
                        [&] { return required(request.title, kTitle); },
                        [&] { return required(request.body, kBody); });
  return bound(std::move(checked), request,
               std::tuple(request.account, request.folder, request.title, request.body));
}

AppleAppsResult<Resolved> normalize_one(request::NotesUpdate request) {
  auto checked = all_of([&] { return required(request.note_id, kNativeId); },
                        [&] { return required(request.title, kTitle); },
                        [&] { return required(request.body, kBody); });
  return bound(std::move(checked), request,
               std::tuple(request.note_id, request.title, request.body));
}

AppleAppsResult<Resolved> normalize_one(request::NotesDelete request) {
  return bound(required(request.note_id, kNativeId), request, request.note_id);
}

AppleAppsResult<Resolved> normalize_one(request::RemindersRead request) {
  auto checked = all_of([&] { return field_checks::limit(request.max_reminders, kMaxReminders); },
                        [&] { return optional(request.list, kName); });
  return unbound(std::move(checked), std::move(request));
}

AppleAppsResult<Resolved> normalize_one(request::RemindersCreate request) {
  auto checked = all_of(
      [&] { return required(request.list, kName); },
      [&] { return required(request.title, kTitle); },
      [&] { return optional(request.body, kShortBody); },
      [&] { return optional(request.due_local_iso, kDueLocalIso); },
      [&]() -> AppleAppsResult<void> {
        if (!request.due_local_iso) return {};
        return field_checks::validate_local_iso(*request.due_local_iso);
      });
  return bound(std::move(checked), request,
               std::tuple(request.list, request.title, request.body, request.due_local_iso));
}

AppleAppsResult<Resolved> normalize_one(request::RemindersComplete request) {
  return bound(required(request.reminder_id, kNativeId), request, request.reminder_id);
}

AppleAppsResult<Resolved> normalize_one(request::RemindersDelete request) {
  return bound(required(request.reminder_id, kNativeId), request, request.reminder_id);
}

AppleAppsResult<Resolved> normalize_one(request::ContactsRead request) {
  return unbound(field_checks::limit(request.max_contacts, kMaxItems), std::move(request));
}

AppleAppsResult<Resolved> normalize_one(request::ContactsLookup request) {
  auto checked = all_of(
      [&] { return field_checks::limit(request.max_results, kMaxLookupResults); },
      [&] { return required(request.query, kName); });
  if (!checked) return std::unexpected(std::move(checked.error()));
  auto fields = field_checks::lookup_fields(std::move(request.fields));
  if (!fields) return std::unexpected(std::move(fields.error()));
  request.fields = std::move(*fields);
  return record_of(std::move(request));
}

AppleAppsResult<Resolved> normalize_one(request::ContactsCreate request) {
  auto checked = all_of(
      [&] { return required(request.first_name, kName); },
      [&] { return required(request.last_name, kName); },
      [&] { return optional(request.organization, kName); },
      [&] { return optional(request.email, kEmail); },
      [&] { return optional(request.phone, kPhone); },
      [&]() -> AppleAppsResult<void> {
        if (!request.email) return {};
        return field_checks::validate_email(*request.email);
      });
  return bound(std::move(checked), request,
               std::tuple(request.first_name, request.last_name, request.organization,
                          request.email, request.phone));
}

AppleAppsResult<Resolved> normalize_one(request::PhotosRead request) {
  return unbound(field_checks::limit(request.max_photos, kMaxItems), std::move(request));
}

AppleAppsResult<Resolved> normalize_one(request::PhotosCreateAlbum request) {
  return bound(required(request.title, kName), request, request.title);
}

AppleAppsResult<Resolved> normalize_one(request::MusicRead request) {
  return record_of(std::move(request));
}

AppleAppsResult<Resolved> normalize_one(request::MusicPlay request) {
  return bound(required(request.persistent_id, kPersistentId), request, request.persistent_id);
}

AppleAppsResult<Resolved> normalize_one(request::MusicPause) {
  return record_of(resolved::MusicPause{resolver::bind("pause")});
}

AppleAppsResult<Resolved> normalize_one(request::NotificationDeliver request) {
  auto checked = all_of([&] { return required(request.title, kName); },
                        [&] { return optional(request.subtitle, kName); },
                        [&] { return required(request.body, kShortBody); });
  return bound(std::move(checked), request,
               std::tuple(request.title, request.subtitle, request.body));
}

}  // namespace

AppleAppsResult<Resolved> normalize(AppleAppRequest request) {
  return std::visit([](auto& variant) { return normalize_one(std::move(variant)); },
                    request.variant);
}

}  // namespace vask::execution::apple_apps::resolver
