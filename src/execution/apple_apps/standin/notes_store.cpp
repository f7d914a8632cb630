#include "execution/apple_apps/standin/notes_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <random>
#include <system_error>

#include "foundation/private_files.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::apple_apps::standin {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kMaxNoteBytes = 16 * 1024 * 1024;
constexpr char kDefaultFolder[] = "Notes";
constexpr char kDefaultAccount[] = "Local";

std::unexpected<StandinFailure> failure_of(const std::error_code& error) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return standin_failure(kNotPermitted);
  }
  return standin_failure("notes store unreadable");
}

// The names of the visible sub-folders of `folder`, sorted; none when it does not exist.
StandinResult<std::vector<std::string>> folder_names(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) {
    if (error) return failure_of(error);
    return std::vector<std::string>{};
  }
  fs::directory_iterator entries(folder, error);
  if (error) return failure_of(error);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (!name.starts_with('.') && entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      names.push_back(name);
    }
  }
  std::ranges::sort(names);
  return names;
}

StandinResult<void> make_folder(const fs::path& folder) {
  if (!foundation::ensure_private_directory(folder)) return standin_failure("notes store write failed");
  return {};
}

bool digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string creation_stamp(std::int64_t unix_seconds) {
  const std::time_t time = unix_seconds;
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

std::string random_hex() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> nibble(0, 15);
  std::string hex;
  for (int i = 0; i < 16; ++i) hex += "0123456789abcdef"[nibble(device)];
  return hex;
}

std::optional<StoredNote> read_note(const fs::path& file) {
  const std::string name = file.filename().string();
  const auto created = note_creation_seconds(name);
  if (!created) return std::nullopt;
  auto text = foundation::read_file_bounded(file, kMaxNoteBytes);
  if (!text || !foundation::is_valid_utf8(*text)) return std::nullopt;
  struct stat status{};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  StoredNote note;
  note.id = name;
  note.file = file;
  const std::size_t line_end = text->find('\n');
  note.title = text->substr(0, line_end);
  note.body = line_end == std::string::npos ? std::string() : text->substr(line_end + 1);
  note.plaintext = std::move(*text);
  note.created_unix_seconds = *created;
  note.modified_unix_seconds = status.st_mtime;
  return note;
}

}  // namespace

std::optional<std::int64_t> note_creation_seconds(std::string_view name) {
  // "20260324T081500Z-0123456789abcdef.md"
  if (name.size() != 36 || name[8] != 'T' || name.substr(15, 2) != "Z-" ||
      !name.ends_with(".md") || !digits(name.substr(0, 8)) || !digits(name.substr(9, 6))) {
    return std::nullopt;
  }
  if (!std::ranges::all_of(name.substr(17, 16),
                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = number(name.substr(0, 4)) - 1900;
  parts.tm_mon = number(name.substr(4, 2)) - 1;
  parts.tm_mday = number(name.substr(6, 2));
  parts.tm_hour = number(name.substr(9, 2));
  parts.tm_min = number(name.substr(11, 2));
  parts.tm_sec = number(name.substr(13, 2));
  const std::tm given = parts;
  const std::time_t seconds = ::timegm(&parts);
  // A stamp that timegm had to normalise (a 31st of April) names no instant.
  if (parts.tm_mday != given.tm_mday || parts.tm_mon != given.tm_mon ||
      parts.tm_hour != given.tm_hour || parts.tm_min != given.tm_min ||
      parts.tm_sec != given.tm_sec) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(seconds);
}

StandinResult<std::optional<fs::path>> notes_container(const fs::path& root,
                                                       const std::optional<std::string>& account,
                                                       const std::optional<std::string>& folder,
                                                       bool create) {
  using Found = std::optional<fs::path>;
  auto accounts = folder_names(root);
  if (!accounts) return std::unexpected(accounts.error());
  const auto has = [](const std::vector<std::string>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
  };
  if (account && !has(*accounts, *account)) return standin_failure("notes container unavailable");

  if (folder) {
    for (const std::string& candidate : *accounts) {
      if (account && candidate != *account) continue;
      auto folders = folder_names(root / candidate);
      if (!folders) return std::unexpected(folders.error());
      if (has(*folders, *folder)) return Found(root / candidate / *folder);
    }
    return standin_failure("notes container unavailable");
  }

  // The default folder of the named or the default account.
  std::string owner = account ? *account : accounts->empty() ? kDefaultAccount : accounts->front();
  auto folders = folder_names(root / owner);
  if (!folders) return std::unexpected(folders.error());
  if (has(*folders, kDefaultFolder)) return Found(root / owner / kDefaultFolder);
  if (!folders->empty()) return Found(root / owner / folders->front());
  if (!create) return Found();
  const fs::path made = root / owner / kDefaultFolder;
  for (const fs::path& path : {root, root / owner, made}) {
    if (auto status = make_folder(path); !status) return std::unexpected(status.error());
  }
  return Found(made);
}

StandinResult<std::vector<StoredNote>> notes_in(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return failure_of(error);
  std::vector<StoredNote> notes;
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) continue;
    if (auto note = read_note(entry.path())) notes.push_back(std::move(*note));
  }
  // Names start with the creation stamp: the greater name is the newer note.
  std::ranges::sort(notes, [](const StoredNote& a, const StoredNote& b) { return a.id > b.id; });
  return notes;
}

StandinResult<std::vector<StoredNote>> notes_with_id(const fs::path& root, std::string_view id) {
  std::vector<StoredNote> found;
  if (!note_creation_seconds(id)) return found;
  auto accounts = folder_names(root);
  if (!accounts) return std::unexpected(accounts.error());
  for (const std::string& account : *accounts) {
    auto folders = folder_names(root / account);
    if (!folders) return std::unexpected(folders.error());
    for (const std::string& folder : *folders) {
      auto notes = notes_in(root / account / folder);
      if (!notes) return std::unexpected(notes.error());
      for (StoredNote& note : *notes) {
        if (note.id == id) found.push_back(std::move(note));
      }
    }
  }
  return found;
}

StandinResult<std::string> write_new_note(const fs::path& folder, std::string_view title,
                                          std::string_view body) {
  const auto now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
  std::string text(title);
  text += '\n';
  text += body;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string id = creation_stamp(seconds.count()) + "-" + random_hex() + ".md";
    std::error_code error;
    if (fs::exists(folder / id, error)) continue;
    if (!foundation::write_file_atomically(folder / id, text)) {
      return standin_failure("notes store write failed");
    }
    return id;
  }
  return standin_failure("notes store write failed");
}

StandinResult<void> rewrite_note(const StoredNote& note, std::string_view title,
                                 std::string_view body) {
  std::string text(title);
  text += '\n';
  text += body;
  if (!foundation::write_file_atomically(note.file, text)) {
    return standin_failure("notes store write failed");
  }
  return {};
}

StandinResult<void> trash_note(const fs::path& root, const StoredNote& note) {
  const fs::path trash = root / kNotesTrashFolder;
  if (auto status = make_folder(trash); !status) return status;
  std::error_code error;
  fs::rename(note.file, trash / note.id, error);
  if (error) return failure_of(error);
  return {};
}

}  // namespace vask::execution::apple_apps::standin
