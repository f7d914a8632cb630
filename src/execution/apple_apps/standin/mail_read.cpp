// Reading a mailbox: the newest 200 messages at most, newest first.
#include "execution/apple_apps/standin/answer_text.hpp"
#include "execution/apple_apps/standin/mail_message.hpp"
#include "execution/apple_apps/standin/mail_operations.hpp"
#include "execution/apple_apps/standin/maildir_store.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

constexpr std::size_t kScanWindow = 200;
constexpr std::size_t kMaxContentCharacters = 4000;

}  // namespace

StandinResult<std::string> read_mail(const contracts::resolved::MailRead& request,
                                     const MailContext& context) {
  auto folders = find_mailboxes(context.mail_root, request.account, request.mailbox);
  if (!folders) return std::unexpected(folders.error());
  auto messages = list_messages(*folders);
  if (!messages) return std::unexpected(messages.error());

  std::vector<AnswerRow> rows;
  const std::size_t window = std::min(messages->size(), kScanWindow);
  for (std::size_t i = 0; i < window && rows.size() < request.max_messages; ++i) {
    const MaildirMessage& message = (*messages)[i];
    if (request.unread_only && message.seen) continue;
    auto bytes = read_message_file(message.file);
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) continue;
    const auto mail = read_stored_mail(**bytes);
    if (!mail) continue;
    const std::string text = foundation::to_utf8_lossy(mail->text);
    rows.push_back({foundation::to_utf8_lossy(mail->message_id),
                    foundation::to_utf8_lossy(mail->sender),
                    foundation::to_utf8_lossy(mail->subject),
                    iso_local_time(message.received_unix_seconds),
                    message.seen ? "true" : "false",
                    first_characters(text, kMaxContentCharacters)});
  }
  return join_rows(rows);
}

}  // namespace vask::execution::apple_apps::standin
