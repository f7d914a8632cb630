// The four mail operations of the automation program on a Maildir++ store (maildir_store.hpp):
// read, draft, send through a sendmail program, and delete (a move to the Trash mailbox). Each
// returns the answer text the in-process runner parses, or the failure line it classifies.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/standin/standin_failure.hpp"
#include "platform/address_book/address_book.hpp"

namespace vask::execution::apple_apps::standin {

// Where recipient names are looked up: every contact of the desktop's address books.
using ContactSource = std::function<
    platform::address_book::AddressBookResult<std::vector<platform::address_book::Contact>>()>;

struct MailContext {
  std::filesystem::path mail_root;      // absolute
  std::filesystem::path sendmail_path;  // absolute
  ContactSource contacts;               // asked only when a recipient is a contact name
};

// The newest messages of the mailbox, newest first: of the newest 200 only, those unread when
// asked, at most `max_messages`; rows of message id, sender, subject, date received, read status
// and the text (at most 4,000 characters). A message that does not parse is skipped.
StandinResult<std::string> read_mail(const contracts::resolved::MailRead& request,
                                     const MailContext& context);

// Resolves every recipient, writes the message to the first account's Drafts mailbox with flag D
// and reads it back; answers its Message-ID.
StandinResult<std::string> draft_mail(const contracts::resolved::MailDraft& request,
                                      const MailContext& context);

// Resolves every recipient, hands the message (without its Bcc header) to `sendmail -i --` and
// the addresses, stores a copy in the first account's Sent mailbox and counts it there; answers
// the copy's Message-ID. Never sends twice.
StandinResult<std::string> send_mail(const contracts::resolved::MailSend& request,
                                     const MailContext& context);

// Moves the one message of the mailbox with that Message-ID to its account's Trash mailbox.
StandinResult<std::string> delete_mail(const contracts::resolved::MailDelete& request,
                                       const MailContext& context);

}  // namespace vask::execution::apple_apps::standin
