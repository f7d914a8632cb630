// The notes operations of the automation program on the notes store (notes_store.hpp): read,
// update and delete, and the three steps of a staged creation (enumerate the notes that carry the
// title, create, read back), which the assistant drives one run at a time. Each returns the answer
// text or the failure line.
#pragma once

#include <filesystem>
#include <string>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/standin/standin_failure.hpp"

namespace vask::execution::apple_apps::standin {

inline constexpr char kNotesEnumerationExhausted[] = "VASK_NOTES_ENUMERATION_EXHAUSTED";

// The notes of the request's container, newest first, at most `max_notes`: rows of id, title,
// creation and modification time, and with `include_body` the plaintext (at most 4,000
// characters). A store or default folder that does not exist yet holds no notes.
StandinResult<std::string> read_notes(const contracts::resolved::NotesRead& request,
                                      const std::filesystem::path& root);

// Rewrites the one note with that id and checks title and body as stored. Errors: "note binding
// not unique", "note title mismatch", "note body mismatch".
StandinResult<std::string> update_note(const contracts::resolved::NotesUpdate& request,
                                       const std::filesystem::path& root);

// Moves the one note with that id to the trash and checks it is gone. Errors: "note binding not
// unique", "note delete failed".
StandinResult<std::string> delete_note(const contracts::resolved::NotesDelete& request,
                                       const std::filesystem::path& root);

// The notes of the request's container whose title is the request's title: rows of id, title,
// plaintext and the local year, month, day, hours, minutes and seconds of the creation instant;
// kNotesEnumerationExhausted past 200.
StandinResult<std::string> enumerate_titled_notes(const contracts::resolved::NotesCreate& request,
                                                  const std::filesystem::path& root);

// Writes the note into the request's container (made when it is the default and missing);
// answers its id.
StandinResult<std::string> create_note(const contracts::resolved::NotesCreate& request,
                                       const std::filesystem::path& root);

// The title and plaintext of the one note with id `note_id`. Error: "note binding not unique".
StandinResult<std::string> read_back_note(std::string_view note_id,
                                          const std::filesystem::path& root);

}  // namespace vask::execution::apple_apps::standin
