// Reading a mailbox: the newest 200 messages at most, newest first.
#include <time.h>

#include <cstdio>

#include "execution/apple_apps/standin/answer_text.hpp"
#include "execution/apple_apps/standin/mail_message.hpp"
#include "execution/apple_apps/standin/mail_operations.hpp"
#include "execution/apple_apps/standin/maildir_store.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

constexpr std::size_t kScanWindow = 200;
constexpr std::size_t kMaxContentCharacters = 4000;

// "2026-12-17T09:30:00+01:00" in the host's time zone.
std::string iso_local_time(std::int64_t unix_seconds) {
  const time_t seconds = static_cast<time_t>(unix_seconds);
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[64];
  const long offset = local.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', magnitude / 3600,
                magnitude % 3600 / 60);
  return text;
}

// The first `max_characters` characters of valid UTF-8 `text`.
std::string first_characters(const std::string& text, std::size_t max_characters) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == max_characters) return text.substr(0, i);
    ++characters;
  }
  return text;
}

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
