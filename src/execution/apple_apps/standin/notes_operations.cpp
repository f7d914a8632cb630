#include "execution/apple_apps/standin/notes_operations.hpp"

#include <time.h>

#include "execution/apple_apps/standin/answer_text.hpp"
#include "execution/apple_apps/standin/notes_store.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

constexpr std::size_t kMaxBodyCharacters = 4000;
constexpr std::size_t kMaxEnumerated = 200;

StandinResult<StoredNote> the_one_note(const std::filesystem::path& root, std::string_view id) {
  auto found = notes_with_id(root, id);
  if (!found) return std::unexpected(found.error());
  if (found->size() != 1) return standin_failure("note binding not unique");
  return std::move(found->front());
}

// The notes of the container the account and folder name, newest first; none when the default
// folder does not exist yet.
StandinResult<std::vector<StoredNote>> container_notes(const std::filesystem::path& root,
                                                       const std::optional<std::string>& account,
                                                       const std::optional<std::string>& folder) {
  auto container = notes_container(root, account, folder, false);
  if (!container) return std::unexpected(container.error());
  if (!*container) return std::vector<StoredNote>{};
  return notes_in(**container);
}

}  // namespace

StandinResult<std::string> read_notes(const contracts::resolved::NotesRead& request,
                                      const std::filesystem::path& root) {
  auto notes = container_notes(root, request.account, request.folder);
  if (!notes) return std::unexpected(notes.error());
  std::vector<AnswerRow> rows;
  for (const StoredNote& note : *notes) {
    if (rows.size() >= request.max_notes) break;
    AnswerRow row{note.id, note.title, iso_local_time(note.created_unix_seconds),
                  iso_local_time(note.modified_unix_seconds)};
    if (request.include_body) row.push_back(first_characters(note.plaintext, kMaxBodyCharacters));
    rows.push_back(std::move(row));
  }
  return join_rows(rows);
}

StandinResult<std::string> update_note(const contracts::resolved::NotesUpdate& request,
                                       const std::filesystem::path& root) {
  auto note = the_one_note(root, request.note_id);
  if (!note) return std::unexpected(note.error());
  if (auto written = rewrite_note(*note, request.title, request.body); !written) {
    return std::unexpected(written.error());
  }
  auto stored = the_one_note(root, request.note_id);
  if (!stored) return std::unexpected(stored.error());
  if (stored->title != request.title) return standin_failure("note title mismatch");
  if (stored->body != request.body) return standin_failure("note body mismatch");
  return write_answer(request.binding, request.note_id);
}

StandinResult<std::string> delete_note(const contracts::resolved::NotesDelete& request,
                                       const std::filesystem::path& root) {
  auto note = the_one_note(root, request.note_id);
  if (!note) return std::unexpected(note.error());
  if (auto moved = trash_note(root, *note); !moved) return std::unexpected(moved.error());
  auto left = notes_with_id(root, request.note_id);
  if (!left) return std::unexpected(left.error());
  if (!left->empty()) return standin_failure("note delete failed");
  return write_answer(request.binding, request.note_id);
}

StandinResult<std::string> enumerate_titled_notes(const contracts::resolved::NotesCreate& request,
                                                  const std::filesystem::path& root) {
  auto notes = container_notes(root, request.account, request.folder);
  if (!notes) return std::unexpected(notes.error());
  std::vector<AnswerRow> rows;
  for (const StoredNote& note : *notes) {
    if (note.title != request.title) continue;
    if (rows.size() == kMaxEnumerated) return std::string(kNotesEnumerationExhausted);
    const time_t seconds = static_cast<time_t>(note.created_unix_seconds);
    struct tm local {};
    localtime_r(&seconds, &local);
    rows.push_back({note.id, note.title, note.plaintext, std::to_string(local.tm_year + 1900),
                    std::to_string(local.tm_mon + 1), std::to_string(local.tm_mday),
                    std::to_string(local.tm_hour), std::to_string(local.tm_min),
                    std::to_string(local.tm_sec)});
  }
  return join_rows(rows);
}

StandinResult<std::string> create_note(const contracts::resolved::NotesCreate& request,
                                       const std::filesystem::path& root) {
  auto folder = notes_container(root, request.account, request.folder, true);
  if (!folder) return std::unexpected(folder.error());
  if (!*folder) return standin_failure("notes container unavailable");
  return write_new_note(**folder, request.title, request.body);
}

StandinResult<std::string> read_back_note(std::string_view note_id,
                                          const std::filesystem::path& root) {
  auto note = the_one_note(root, note_id);
  if (!note) return std::unexpected(note.error());
  return join_rows({{note->title, note->plaintext}});
}

}  // namespace vask::execution::apple_apps::standin
