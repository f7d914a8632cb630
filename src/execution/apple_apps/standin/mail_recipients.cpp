#include "execution/apple_apps/standin/mail_recipients.hpp"

#include <array>
#include <optional>

#include "execution/apple_apps/standin/contacts_operations.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

using platform::address_book::AddressBookFailure;
using platform::address_book::Contact;

bool is_address_entry(const std::string& entry) { return entry.find('@') != std::string::npos; }

// The address of the one contact named exactly `name`, when there is one and it has an address.
std::optional<MailRecipient> contact_recipient(const std::vector<Contact>& contacts,
                                               const std::string& name) {
  const Contact* match = nullptr;
  for (const Contact& contact : contacts) {
    if (contact.full_name != name) continue;
    if (match != nullptr) return std::nullopt;
    match = &contact;
  }
  if (match == nullptr || match->emails.empty() ||
      !is_single_mailbox_address(match->emails.front())) {
    return std::nullopt;
  }
  return MailRecipient{name, match->emails.front()};
}

}  // namespace

StandinResult<ResolvedRecipients> resolve_recipients(const contracts::resolved::MailMessage& message,
                                                     const ContactSource& contacts) {
  const std::array<const std::vector<std::string>*, 3> kinds = {&message.to, &message.cc,
                                                                &message.bcc};
  bool has_names = false;
  for (const auto* entries : kinds) {
    for (const std::string& entry : *entries) {
      if (!is_address_entry(entry)) {
        has_names = true;
      } else if (!is_single_mailbox_address(entry)) {
        return standin_failure("mail recipient address invalid");
      }
    }
  }
  std::vector<Contact> known;
  if (has_names) {
    auto listed = contacts ? contacts() : std::unexpected(AddressBookFailure::unreachable);
    if (!listed) return std::unexpected(address_book_failure(listed.error()));
    known = std::move(*listed);
  }

  ResolvedRecipients resolved;
  const std::array<std::vector<MailRecipient>*, 3> outputs = {&resolved.to, &resolved.cc,
                                                              &resolved.bcc};
  std::size_t name_index = 0;
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    for (const std::string& entry : *kinds[kind]) {
      if (is_address_entry(entry)) {
        outputs[kind]->push_back({"", entry});
        continue;
      }
      auto recipient = contact_recipient(known, entry);
      if (!recipient) {
        return standin_failure(std::string(kContactUnresolvedMarker) + std::to_string(name_index));
      }
      outputs[kind]->push_back(std::move(*recipient));
      ++name_index;
    }
  }
  return resolved;
}

std::string address_list(const std::vector<MailRecipient>& recipients) {
  std::string joined;
  for (const MailRecipient& recipient : recipients) {
    if (!joined.empty()) joined += ',';
    joined += recipient.address;
  }
  return joined;
}

}  // namespace vask::execution::apple_apps::standin
