// The notes store on disk: Markdown files under one notes root. Its top-level folders are
// accounts (the default account is the first by name), the folders inside an account hold the
// notes. A note is the file "<UTC creation stamp>-<16 hex digits>.md"; its identifier is that
// name, so an edit never moves its creation instant. Its first line is its title, the rest its
// body; its plaintext is the whole text. A deleted note moves into the root's ".trash", which
// reads skip, as they skip every hidden folder and every file not named as a note.
//
// Accounts, folders and notes are found by listing and comparing names exactly, so no request
// text ever becomes part of a path. Files are written atomically, 0600; folders 0700.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/apple_apps/standin/standin_failure.hpp"

namespace vask::execution::apple_apps::standin {

inline constexpr char kNotesTrashFolder[] = ".trash";

struct StoredNote {
  std::string id;  // the file name
  std::filesystem::path file;
  std::string title;
  std::string body;
  std::string plaintext;
  std::int64_t created_unix_seconds = 0;   // from the name
  std::int64_t modified_unix_seconds = 0;  // the file's modification time
};

// Whether `name` is a note's file name: 8 digits, "T", 6 digits, "Z-", 16 lower-case hex digits,
// ".md"; and the creation instant it carries, when it is one.
std::optional<std::int64_t> note_creation_seconds(std::string_view name);

// The folder the request's account and folder name, found by listing the root:
// account and folder: that folder of that account; account only: its default folder ("Notes",
// else its first folder by name); folder only: the first folder of that name, accounts taken by
// name; neither: the default folder of the default account. Nothing when the store has no such
// folder. With `create`, a missing default folder is made ("Notes"; with no account at all,
// account "Local" with folder "Notes"); named folders and accounts are never made.
// Errors: "notes container unavailable" (a named account or folder that does not exist), "not
// permitted", "notes store unreadable".
StandinResult<std::optional<std::filesystem::path>> notes_container(
    const std::filesystem::path& root, const std::optional<std::string>& account,
    const std::optional<std::string>& folder, bool create);

// The notes of `folder`, newest first; a file that is not a note or does not read is skipped.
StandinResult<std::vector<StoredNote>> notes_in(const std::filesystem::path& folder);

// Every note of the store (trash excepted) whose identifier is `id`.
StandinResult<std::vector<StoredNote>> notes_with_id(const std::filesystem::path& root,
                                                     std::string_view id);

// Writes a new note "title\nbody" into `folder`; returns its identifier.
StandinResult<std::string> write_new_note(const std::filesystem::path& folder,
                                          std::string_view title, std::string_view body);

// Replaces the text of `note` by "title\nbody", atomically.
StandinResult<void> rewrite_note(const StoredNote& note, std::string_view title,
                                 std::string_view body);

// Moves `note` into the root's trash.
StandinResult<void> trash_note(const std::filesystem::path& root, const StoredNote& note);

}  // namespace vask::execution::apple_apps::standin
