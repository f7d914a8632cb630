// The mail store on disk: Maildir++ folders under one mail root. The root is one account, named
// after its folder, when it is itself a Maildir (cur, new and tmp); otherwise each Maildir folder
// directly inside it (but for hidden ones) is an account named after its folder. An account's INBOX is its root; its other mailboxes are the
// Maildir folders ".<name>" inside it. Accounts and mailboxes are found by listing the folders and
// comparing names exactly, so no request text ever becomes part of a path.
//
// Reading changes nothing (no flag is set, no file moves from new to cur). Writing goes through
// tmp and a rename, files 0600, folders 0700.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/apple_apps/standin/standin_failure.hpp"

namespace vask::execution::apple_apps::standin {

struct MailAccount {
  std::string name;
  std::filesystem::path root;
};

// One mailbox of one account.
struct MailboxFolder {
  MailAccount account;
  std::filesystem::path folder;
};

// One message file.
struct MaildirMessage {
  std::filesystem::path file;
  std::int64_t received_unix_seconds = 0;  // the file's modification time
  bool seen = false;                       // flag S
};

// The accounts under `mail_root`, by name. Errors: the root missing (unavailable); unreadable
// ("not permitted"); anything else (failed).
StandinResult<std::vector<MailAccount>> list_mail_accounts(const std::filesystem::path& mail_root);

// The mailboxes that `account` and `mailbox` name. With an account: its mailbox of exactly that
// name ("INBOX" is its root). Without: every account's root for "inbox" in any letter case, else
// the first account that has a mailbox of exactly that name.
// Errors: no such account or mailbox ("VASK_MAIL_MAILBOX_UNAVAILABLE"), or list_mail_accounts's.
StandinResult<std::vector<MailboxFolder>> find_mailboxes(const std::filesystem::path& mail_root,
                                                         const std::optional<std::string>& account,
                                                         std::string_view mailbox);

// The messages of the folders, newest first (ties: by file name, descending).
// Errors: unreadable ("not permitted"), failed.
StandinResult<std::vector<MaildirMessage>> list_messages(const std::vector<MailboxFolder>& folders);

// The bytes of a message file; nothing when it is gone or larger than the bound (64 MiB).
// Errors: unreadable ("not permitted"), failed.
StandinResult<std::optional<std::string>> read_message_file(const std::filesystem::path& file);

// The account's mailbox ".<name>" (a fixed name of ours, such as "Drafts"), created when missing.
StandinResult<std::filesystem::path> own_mailbox(const MailAccount& account, std::string_view name);

// Writes `bytes` as a new message with `flags` into `folder`'s cur (through its tmp); returns the
// file's path. Errors: failed, "not permitted".
StandinResult<std::filesystem::path> deliver_message(const std::filesystem::path& folder,
                                                     std::string_view bytes,
                                                     std::string_view flags);

// Moves the message file into `folder`'s cur, keeping its name. Errors: failed, "not permitted".
StandinResult<std::filesystem::path> move_message(const std::filesystem::path& file,
                                                  const std::filesystem::path& folder);

}  // namespace vask::execution::apple_apps::standin
