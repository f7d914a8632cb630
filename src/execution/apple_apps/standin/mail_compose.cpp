// Drafting and sending: recipients resolved first, then the message written (and sent), then
// read back from the store.
#include <unistd.h>

#include <array>
#include <chrono>

#include "execution/apple_apps/standin/answer_text.hpp"
#include "execution/apple_apps/standin/mail_message.hpp"
#include "execution/apple_apps/standin/mail_operations.hpp"
#include "execution/apple_apps/standin/mail_recipients.hpp"
#include "execution/apple_apps/standin/maildir_store.hpp"
#include "foundation/child_process.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

constexpr std::chrono::seconds kSendmailLimit{60};

// The account whose Drafts and Sent mailboxes receive what is written.
StandinResult<MailAccount> writing_account(const MailContext& context) {
  auto accounts = list_mail_accounts(context.mail_root);
  if (!accounts) return std::unexpected(accounts.error());
  if (accounts->empty()) return standin_failure(kMailboxUnavailable);
  return accounts->front();
}

// Whether `observed` names `entry`: by address for an address entry, else by name or address.
bool recipient_matches(const MailRecipient& observed, const std::string& entry) {
  if (entry.find('@') != std::string::npos) return observed.address == entry;
  return observed.name == entry || observed.address == entry;
}

// The draft's read-back checks, in the order the first failing one names.
StandinResult<void> check_draft(const StoredMail& stored,
                                const contracts::resolved::MailMessage& request) {
  if (stored.subject != request.subject) return standin_failure("mail draft subject mismatch");
  if (!mail_bodies_match(request.body, stored.text)) {
    return standin_failure("mail draft body mismatch");
  }
  const std::array<std::pair<const char*, std::pair<const std::vector<MailRecipient>*,
                                                    const std::vector<std::string>*>>, 3>
      kinds = {{{"to", {&stored.to, &request.to}},
                {"cc", {&stored.cc, &request.cc}},
                {"bcc", {&stored.bcc, &request.bcc}}}};
  for (const auto& [kind, lists] : kinds) {
    const auto& [observed, expected] = lists;
    if (observed->size() != expected->size()) {
      return standin_failure(std::string("mail draft ") + kind + " count mismatch");
    }
    for (std::size_t i = 0; i < expected->size(); ++i) {
      if (!recipient_matches((*observed)[i], (*expected)[i])) {
        return standin_failure(std::string("mail draft ") + kind + " mismatch");
      }
    }
  }
  return {};
}

OutgoingMail outgoing_mail(const contracts::resolved::MailMessage& request,
                           ResolvedRecipients recipients) {
  return OutgoingMail{request.subject, request.body, std::move(recipients.to),
                      std::move(recipients.cc), std::move(recipients.bcc)};
}

// The messages of every account's Sent mailbox that match the sent message, and whether one of
// them carries `message_id`.
struct SentMatches {
  std::size_t count = 0;
  bool includes_message_id = false;
};

StandinResult<SentMatches> count_sent(const MailContext& context, const OutgoingMail& sent,
                                      const std::string& message_id) {
  auto accounts = list_mail_accounts(context.mail_root);
  if (!accounts) return std::unexpected(accounts.error());
  SentMatches matches;
  for (const MailAccount& account : *accounts) {
    auto folders = find_mailboxes(context.mail_root, account.name, "Sent");
    if (!folders) continue;  // an account without a Sent mailbox holds no match
    auto messages = list_messages(*folders);
    if (!messages) return std::unexpected(messages.error());
    for (const MaildirMessage& message : *messages) {
      auto bytes = read_message_file(message.file);
      if (!bytes) return std::unexpected(bytes.error());
      if (!*bytes) continue;
      const auto stored = read_stored_mail(**bytes);
      if (!stored || stored->subject != sent.subject || !mail_bodies_match(sent.body, stored->text) ||
          address_list(stored->to) != address_list(sent.to) ||
          address_list(stored->cc) != address_list(sent.cc) ||
          address_list(stored->bcc) != address_list(sent.bcc)) {
        continue;
      }
      ++matches.count;
      if (stored->message_id == message_id) matches.includes_message_id = true;
    }
  }
  return matches;
}

// Hands the message to the sendmail program; the addresses follow "--", so none reads as an
// option. Errors: the program missing (exit 69); any failure of it ("mail send failed").
StandinResult<void> hand_to_sendmail(const MailContext& context, const OutgoingMail& mail,
                                     const std::string& message) {
  foundation::ChildProcessOptions options;
  options.command.program = context.sendmail_path.string();
  options.command.arguments = {"-i", "--"};
  for (const auto* recipients : {&mail.to, &mail.cc, &mail.bcc}) {
    for (const MailRecipient& recipient : *recipients) {
      options.command.arguments.push_back(recipient.address);
    }
  }
  options.standard_input = message;
  options.time_limit = kSendmailLimit;
  auto outcome = foundation::run_child_process(options);
  if (!outcome && outcome.error().code == foundation::kProcessSpawnFailed) {
    return standin_failure("sendmail unavailable", StandinExit::unavailable);
  }
  if (!outcome || outcome->timed_out || !outcome->status.succeeded()) {
    return standin_failure("mail send failed");
  }
  return {};
}

}  // namespace

StandinResult<std::string> draft_mail(const contracts::resolved::MailDraft& request,
                                      const MailContext& context) {
  auto recipients = resolve_recipients(request, context.contacts);
  if (!recipients) return std::unexpected(recipients.error());
  auto account = writing_account(context);
  if (!account) return std::unexpected(account.error());
  auto drafts = own_mailbox(*account, "Drafts");
  if (!drafts) return std::unexpected(drafts.error());

  const ComposedMail composed = compose_mail(outgoing_mail(request, std::move(*recipients)));
  auto file = deliver_message(*drafts, composed.with_bcc, "D");
  if (!file) return std::unexpected(file.error());

  auto bytes = read_message_file(*file);
  if (!bytes) return std::unexpected(bytes.error());
  const auto stored = *bytes ? read_stored_mail(**bytes) : std::nullopt;
  if (!stored) return standin_failure("mail draft could not be read back");
  if (auto checked = check_draft(*stored, request); !checked) {
    return std::unexpected(checked.error());
  }
  return write_answer(request.binding, stored->message_id);
}

StandinResult<std::string> send_mail(const contracts::resolved::MailSend& request,
                                     const MailContext& context) {
  if (::access(context.sendmail_path.c_str(), X_OK) != 0) {
    return standin_failure("sendmail unavailable", StandinExit::unavailable);
  }
  auto recipients = resolve_recipients(request, context.contacts);
  if (!recipients) return std::unexpected(recipients.error());
  auto account = writing_account(context);
  if (!account) return std::unexpected(account.error());
  auto sent_folder = own_mailbox(*account, "Sent");
  if (!sent_folder) return std::unexpected(sent_folder.error());

  const OutgoingMail mail = outgoing_mail(request, std::move(*recipients));
  const ComposedMail composed = compose_mail(mail);
  auto before = count_sent(context, mail, composed.message_id);
  if (!before) return std::unexpected(before.error());
  if (auto handed = hand_to_sendmail(context, mail, composed.without_bcc); !handed) {
    return std::unexpected(handed.error());
  }
  // From here on the message is sent: a failure below must not lead anyone to send it again,
  // and the runner reports it as an unknown outcome.
  if (auto copy = deliver_message(*sent_folder, composed.with_bcc, "S"); !copy) {
    return std::unexpected(copy.error());
  }
  auto after = count_sent(context, mail, composed.message_id);
  if (!after || after->count != before->count + 1 || !after->includes_message_id) {
    return standin_failure("mail sent postcondition not verified");
  }
  return write_answer(request.binding, composed.message_id);
}

}  // namespace vask::execution::apple_apps::standin
