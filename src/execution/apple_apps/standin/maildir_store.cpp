#include "execution/apple_apps/standin/maildir_store.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

#include "foundation/private_files.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::execution::apple_apps::standin {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kInfoPrefix = ":2,";

std::unexpected<StandinFailure> failure_of(const std::error_code& error, std::string line) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return standin_failure(kNotPermitted);
  }
  return standin_failure(std::move(line));
}

bool is_maildir(const fs::path& folder) {
  std::error_code ignored;
  return fs::is_directory(folder / "cur", ignored) && fs::is_directory(folder / "new", ignored) &&
         fs::is_directory(folder / "tmp", ignored);
}

// The names of the entries of `folder`, sorted. Errors as for a folder of the store.
StandinResult<std::vector<std::string>> entry_names(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return failure_of(error, "mail store unreadable");
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : entries) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

bool is_inbox_name(std::string_view mailbox) {
  return std::ranges::equal(mailbox, std::string_view("inbox"), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// The mailbox of `account` named exactly `mailbox`, found by listing; nothing when it has none.
StandinResult<std::optional<fs::path>> mailbox_of(const MailAccount& account,
                                                  std::string_view mailbox) {
  if (mailbox == "INBOX") return std::optional<fs::path>(account.root);
  auto names = entry_names(account.root);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    if (name.size() == mailbox.size() + 1 && name.front() == '.' &&
        std::string_view(name).substr(1) == mailbox && is_maildir(account.root / name)) {
      return std::optional<fs::path>(account.root / name);
    }
  }
  return std::optional<fs::path>();
}

// Makes a rename into or out of `folder` durable; best effort, as the rename itself stands.
void sync_folder(const fs::path& folder) {
  const foundation::UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (descriptor.get() >= 0) ::fsync(descriptor.get());
}

// A file name no other delivery uses: time, process, a counter and random bits.
std::string unique_name() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000;
  std::random_device random;
  char host[256] = "localhost";
  ::gethostname(host, sizeof host - 1);
  std::string host_name(host);
  std::ranges::replace(host_name, '/', '_');
  std::ranges::replace(host_name, ':', '_');
  return std::to_string(seconds) + ".M" + std::to_string(micros) + "P" +
         std::to_string(::getpid()) + "Q" + std::to_string(counter++) + "R" +
         std::to_string(random()) + std::to_string(random()) + "." + host_name;
}

}  // namespace

StandinResult<std::vector<MailAccount>> list_mail_accounts(const fs::path& mail_root) {
  std::error_code error;
  const fs::file_status status = fs::status(mail_root, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return failure_of(error, "mail store unreadable");
  }
  if (!fs::is_directory(status)) {
    return standin_failure("mail store unavailable", StandinExit::unavailable);
  }
  if (is_maildir(mail_root)) return std::vector<MailAccount>{{mail_root.filename().string(), mail_root}};
  auto names = entry_names(mail_root);
  if (!names) return std::unexpected(names.error());
  std::vector<MailAccount> accounts;
  for (const std::string& name : *names) {
    if (name.front() != '.' && is_maildir(mail_root / name)) {
      accounts.push_back({name, mail_root / name});
    }
  }
  return accounts;
}

StandinResult<std::vector<MailboxFolder>> find_mailboxes(const fs::path& mail_root,
                                                         const std::optional<std::string>& account,
                                                         std::string_view mailbox) {
  auto accounts = list_mail_accounts(mail_root);
  if (!accounts) return std::unexpected(accounts.error());
  std::vector<MailboxFolder> found;
  if (!account && is_inbox_name(mailbox)) {
    // The unified inbox: every account's own.
    for (const MailAccount& each : *accounts) found.push_back({each, each.root});
  } else {
    for (const MailAccount& each : *accounts) {
      if (account && each.name != *account) continue;
      auto folder = mailbox_of(each, mailbox);
      if (!folder) return std::unexpected(folder.error());
      if (*folder) {
        found.push_back({each, **folder});
        break;
      }
      if (account) break;
    }
  }
  if (found.empty()) return standin_failure(kMailboxUnavailable);
  return found;
}

StandinResult<std::vector<MaildirMessage>> list_messages(const std::vector<MailboxFolder>& folders) {
  std::vector<MaildirMessage> messages;
  for (const MailboxFolder& mailbox : folders) {
    for (const char* part : {"cur", "new"}) {
      const fs::path folder = mailbox.folder / part;
      auto names = entry_names(folder);
      if (!names) return std::unexpected(names.error());
      for (const std::string& name : *names) {
        if (name.front() == '.') continue;
        struct stat file_status {};
        const fs::path file = folder / name;
        if (::stat(file.c_str(), &file_status) != 0) {
          if (errno == EACCES) return standin_failure(kNotPermitted);
          continue;  // gone since the listing
        }
        if (!S_ISREG(file_status.st_mode)) continue;
        const std::size_t info = name.rfind(kInfoPrefix);
        const bool seen = std::string_view(part) == "cur" && info != std::string::npos &&
                          name.find('S', info + kInfoPrefix.size()) != std::string::npos;
        messages.push_back({file, static_cast<std::int64_t>(file_status.st_mtim.tv_sec), seen});
      }
    }
  }
  std::ranges::sort(messages, [](const MaildirMessage& a, const MaildirMessage& b) {
    if (a.received_unix_seconds != b.received_unix_seconds) {
      return a.received_unix_seconds > b.received_unix_seconds;
    }
    return a.file.filename() > b.file.filename();
  });
  return messages;
}

StandinResult<std::optional<std::string>> read_message_file(const fs::path& file) {
  constexpr std::uint64_t kMaxMessageBytes = 64ull * 1024 * 1024;
  const foundation::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (descriptor.get() < 0) {
    if (errno == EACCES) return standin_failure(kNotPermitted);
    if (errno == ENOENT) return std::optional<std::string>();
    return standin_failure("mail message could not be read");
  }
  struct stat file_status {};
  if (::fstat(descriptor.get(), &file_status) != 0) {
    return standin_failure("mail message could not be read");
  }
  if (static_cast<std::uint64_t>(file_status.st_size) > kMaxMessageBytes) {
    return std::optional<std::string>();
  }
  std::string bytes(static_cast<std::size_t>(file_status.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(descriptor.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return standin_failure("mail message could not be read");
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return std::optional<std::string>(std::move(bytes));
}

StandinResult<fs::path> own_mailbox(const MailAccount& account, std::string_view name) {
  const fs::path folder = account.root / ("." + std::string(name));
  for (const fs::path& each : {folder, folder / "cur", folder / "new", folder / "tmp"}) {
    if (!foundation::ensure_private_directory(each)) {
      return standin_failure("mail store folder could not be created");
    }
  }
  std::error_code ignored;
  if (!fs::exists(folder / "maildirfolder", ignored) &&
      !foundation::write_file_atomically(folder / "maildirfolder", "")) {
    return standin_failure("mail store folder could not be created");
  }
  return folder;
}

StandinResult<fs::path> deliver_message(const fs::path& folder, std::string_view bytes,
                                        std::string_view flags) {
  const std::string name = unique_name();
  const fs::path temporary = folder / "tmp" / name;
  const fs::path delivered = folder / "cur" / (name + std::string(kInfoPrefix) + std::string(flags));
  {
    const foundation::UniqueFd file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.get() < 0) {
      return failure_of(std::error_code(errno, std::generic_category()), "mail could not be written");
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const ssize_t written = ::write(file.get(), rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        ::unlink(temporary.c_str());
        return standin_failure("mail could not be written");
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(file.get()) != 0) {
      ::unlink(temporary.c_str());
      return standin_failure("mail could not be written");
    }
  }
  if (::rename(temporary.c_str(), delivered.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return standin_failure("mail could not be written");
  }
  sync_folder(folder / "cur");
  return delivered;
}

StandinResult<fs::path> move_message(const fs::path& file, const fs::path& folder) {
  std::string name = file.filename().string();
  if (name.find(kInfoPrefix) == std::string::npos) name += kInfoPrefix;
  const fs::path moved = folder / "cur" / name;
  if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE) != 0) {
    return failure_of(std::error_code(errno, std::generic_category()), "mail could not be moved");
  }
  sync_folder(file.parent_path());
  sync_folder(folder / "cur");
  return moved;
}

}  // namespace vask::execution::apple_apps::standin
