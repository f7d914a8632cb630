// Deleting a message: exactly one message of the mailbox carries the Message-ID, and it moves to
// its account's Trash mailbox.
#include "execution/apple_apps/standin/answer_text.hpp"
#include "execution/apple_apps/standin/mail_message.hpp"
#include "execution/apple_apps/standin/mail_operations.hpp"
#include "execution/apple_apps/standin/maildir_store.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

struct FoundMessage {
  MailAccount account;
  std::filesystem::path file;
};

// The messages of `folders` whose Message-ID is `message_id`.
StandinResult<std::vector<FoundMessage>> messages_with_id(const std::vector<MailboxFolder>& folders,
                                                          const std::string& message_id) {
  std::vector<FoundMessage> found;
  for (const MailboxFolder& folder : folders) {
    auto messages = list_messages({folder});
    if (!messages) return std::unexpected(messages.error());
    for (const MaildirMessage& message : *messages) {
      auto bytes = read_message_file(message.file);
      if (!bytes) return std::unexpected(bytes.error());
      if (!*bytes) continue;
      const auto mail = read_stored_mail(**bytes);
      if (mail && mail->message_id == message_id) found.push_back({folder.account, message.file});
    }
  }
  return found;
}

}  // namespace

StandinResult<std::string> delete_mail(const contracts::resolved::MailDelete& request,
                                       const MailContext& context) {
  auto folders = find_mailboxes(context.mail_root, request.account, request.mailbox);
  if (!folders) return std::unexpected(folders.error());
  auto matches = messages_with_id(*folders, request.message_id);
  if (!matches) return std::unexpected(matches.error());
  if (matches->size() != 1) return standin_failure("mail message binding not unique");

  const FoundMessage& target = matches->front();
  auto trash = own_mailbox(target.account, "Trash");
  if (!trash) return std::unexpected(trash.error());
  if (auto moved = move_message(target.file, *trash); !moved) return std::unexpected(moved.error());

  auto remaining = messages_with_id(*folders, request.message_id);
  if (!remaining) return std::unexpected(remaining.error());
  if (!remaining->empty()) return standin_failure("mail delete postcondition failed");
  return write_answer(request.binding, request.message_id);
}

}  // namespace vask::execution::apple_apps::standin
