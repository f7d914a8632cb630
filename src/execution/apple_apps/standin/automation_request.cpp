#include "execution/apple_apps/standin/automation_request.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <variant>

#include "execution/apple_apps/standin/contacts_operations.hpp"
#include "execution/apple_apps/standin/mail_operations.hpp"
#include "execution/apple_apps/standin/music_operations.hpp"
#include "execution/apple_apps/standin/notes_operations.hpp"
#include "execution/apple_apps/standin/photos_operations.hpp"
#include "execution/apple_apps/standin/reminders_operations.hpp"
#include "foundation/json_reader.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

namespace resolved = contracts::resolved;

// The steps of a staged note creation, one run each.
enum class NotesStep { none, enumerate, create, read_back };

struct AutomationRequest {
  contracts::ResolvedAppleAppArguments arguments;
  std::filesystem::path mail_root;
  std::filesystem::path sendmail_path;
  std::filesystem::path notes_root;
  std::filesystem::path pictures_root;
  NotesStep notes_step = NotesStep::none;
  std::string note_id;  // for NotesStep::read_back
};

std::optional<std::filesystem::path> absolute_path(const foundation::Json& request,
                                                   const char* key) {
  const auto found = request.find(key);
  if (found == request.end() || !found->is_string()) return std::nullopt;
  std::filesystem::path path(found->get<std::string>());
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<NotesStep> notes_step_of(const foundation::Json& request) {
  const auto found = request.find("notesStep");
  if (found == request.end()) return NotesStep::none;
  if (!found->is_string()) return std::nullopt;
  const std::string& step = found->get_ref<const std::string&>();
  if (step == "enumerate") return NotesStep::enumerate;
  if (step == "create") return NotesStep::create;
  if (step == "readBack") return NotesStep::read_back;
  return std::nullopt;
}

std::optional<AutomationRequest> read_request(std::string_view input) {
  const auto json = foundation::read_json(input);
  if (!json || !json->is_object() || !json->contains("request")) return std::nullopt;
  for (const auto& [key, value] : json->items()) {
    static constexpr std::string_view kKeys[] = {"request",   "mailRoot",     "sendmailPath",
                                                 "notesRoot", "picturesRoot", "notesStep",
                                                 "noteId"};
    if (std::ranges::find(kKeys, key) == std::end(kKeys)) return std::nullopt;
  }
  auto arguments = contracts::ResolvedAppleAppArguments::from_json_value((*json)["request"]);
  auto mail_root = absolute_path(*json, "mailRoot");
  auto sendmail_path = absolute_path(*json, "sendmailPath");
  auto notes_root = absolute_path(*json, "notesRoot");
  auto pictures_root = absolute_path(*json, "picturesRoot");
  auto step = notes_step_of(*json);
  if (!arguments || !mail_root || !sendmail_path || !notes_root || !pictures_root || !step) {
    return std::nullopt;
  }
  // Only a note creation is staged, and it always is; only its read-back names a note.
  const bool creates_note =
      std::holds_alternative<contracts::resolved::NotesCreate>(arguments->alternative);
  const auto note_id = json->find("noteId");
  const bool reads_back = *step == NotesStep::read_back;
  if (creates_note != (*step != NotesStep::none) || reads_back != (note_id != json->end()) ||
      (reads_back && !note_id->is_string())) {
    return std::nullopt;
  }
  return AutomationRequest{std::move(*arguments),     std::move(*mail_root),
                           std::move(*sendmail_path), std::move(*notes_root),
                           std::move(*pictures_root), *step,
                           reads_back ? note_id->get<std::string>() : std::string()};
}

StandinResult<std::string> perform(const AutomationRequest& request,
                                   platform::address_book::ContactStore& book,
                                   platform::calendar_store::TaskListStore& task_lists) {
  const MailContext mail{request.mail_root, request.sendmail_path, [&book] { return book.contacts(); }};
  return std::visit(
      [&](const auto& operation) -> StandinResult<std::string> {
        using Operation = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<Operation, resolved::MailRead>) {
          return read_mail(operation, mail);
        } else if constexpr (std::is_same_v<Operation, resolved::MailDraft>) {
          return draft_mail(operation, mail);
        } else if constexpr (std::is_same_v<Operation, resolved::MailSend>) {
          return send_mail(operation, mail);
        } else if constexpr (std::is_same_v<Operation, resolved::MailDelete>) {
          return delete_mail(operation, mail);
        } else if constexpr (std::is_same_v<Operation, resolved::RemindersRead>) {
          return read_reminders(operation, task_lists);
        } else if constexpr (std::is_same_v<Operation, resolved::RemindersCreate>) {
          return create_reminder(operation, task_lists);
        } else if constexpr (std::is_same_v<Operation, resolved::RemindersComplete>) {
          return complete_reminder(operation, task_lists);
        } else if constexpr (std::is_same_v<Operation, resolved::RemindersDelete>) {
          return delete_reminder(operation, task_lists);
        } else if constexpr (std::is_same_v<Operation, resolved::ContactsRead>) {
          return read_contacts(operation, mail.contacts);
        } else if constexpr (std::is_same_v<Operation, resolved::ContactsLookup>) {
          return lookup_contacts(operation, mail.contacts);
        } else if constexpr (std::is_same_v<Operation, resolved::ContactsCreate>) {
          return create_contact(operation, book);
        } else if constexpr (std::is_same_v<Operation, resolved::NotesRead>) {
          return read_notes(operation, request.notes_root);
        } else if constexpr (std::is_same_v<Operation, resolved::NotesCreate>) {
          switch (request.notes_step) {
            case NotesStep::enumerate: return enumerate_titled_notes(operation, request.notes_root);
            case NotesStep::create: return create_note(operation, request.notes_root);
            case NotesStep::read_back: return read_back_note(request.note_id, request.notes_root);
            case NotesStep::none: break;
          }
          return standin_failure("automation request unreadable", StandinExit::request_unreadable);
        } else if constexpr (std::is_same_v<Operation, resolved::NotesUpdate>) {
          return update_note(operation, request.notes_root);
        } else if constexpr (std::is_same_v<Operation, resolved::NotesDelete>) {
          return delete_note(operation, request.notes_root);
        } else if constexpr (std::is_same_v<Operation, resolved::PhotosRead>) {
          return read_photos(operation, request.pictures_root);
        } else if constexpr (std::is_same_v<Operation, resolved::PhotosCreateAlbum>) {
          return create_album(operation, request.pictures_root);
        } else if constexpr (std::is_same_v<Operation, resolved::MusicRead>) {
          return read_music();
        } else if constexpr (std::is_same_v<Operation, resolved::MusicPlay>) {
          return play_music(operation);
        } else if constexpr (std::is_same_v<Operation, resolved::MusicPause>) {
          return pause_music(operation);
        } else {
          return standin_failure("operation unavailable", StandinExit::unavailable);
        }
      },
      request.arguments.alternative);
}

}  // namespace

AutomationOutcome serve_automation_request(std::string_view input,
                                           platform::address_book::ContactStore& book,
                                           platform::calendar_store::TaskListStore& task_lists) {
  const auto request = read_request(input);
  if (!request) {
    return {static_cast<int>(StandinExit::request_unreadable), "",
            "automation request unreadable\n"};
  }
  auto answer = perform(*request, book, task_lists);
  if (!answer) return {static_cast<int>(answer.error().exit), "", answer.error().line + "\n"};
  return {0, std::move(*answer), ""};
}

}  // namespace vask::execution::apple_apps::standin
