// The recipients of a draft or a sent message: addresses checked, contact names resolved, all
// before anything is written or sent.
#pragma once

#include <string>
#include <vector>

#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"
#include "execution/apple_apps/standin/mail_message.hpp"
#include "execution/apple_apps/standin/mail_operations.hpp"

namespace vask::execution::apple_apps::standin {

struct ResolvedRecipients {
  std::vector<MailRecipient> to, cc, bcc;
};

// An entry holding "@" must read back as exactly one mailbox of that address; any other entry is
// a contact name, which resolves to the one contact whose full name equals it and its first
// e-mail address. Errors: an address refused ("mail recipient address invalid"); a name that
// resolves to no single contact with an address ("VASK_MAIL_CONTACT_UNRESOLVED:" and its index
// among the names of to, cc and bcc, from 0); the address book missing (exit 69), refusing
// ("not permitted") or failing.
StandinResult<ResolvedRecipients> resolve_recipients(const contracts::resolved::MailMessage& message,
                                                     const ContactSource& contacts);

// The addresses of `recipients` joined by commas.
std::string address_list(const std::vector<MailRecipient>& recipients);

}  // namespace vask::execution::apple_apps::standin
