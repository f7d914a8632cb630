// Mail messages through GMime 3: what a stored message holds (identifier, sender, subject, text,
// recipients) and the composing of a new plain-text message. Header values are written through
// GMime's encoders, so a line break in a subject or a name becomes part of an encoded word and
// never starts a header of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vask::execution::apple_apps::standin {

struct MailRecipient {
  std::string name;  // "" for none
  std::string address;

  friend bool operator==(const MailRecipient&, const MailRecipient&) = default;
};

struct StoredMail {
  std::string message_id;  // without angle brackets; "" when the message has none
  std::string sender;      // the From header as text
  std::string subject;
  std::string text;  // the first plain-text part, else the text of the first HTML part
  std::vector<MailRecipient> to, cc, bcc;
};

// Reads a message file. Nothing when `bytes` is not a message (no header can be read).
std::optional<StoredMail> read_stored_mail(std::string_view bytes);

struct OutgoingMail {
  std::string subject;
  std::string body;
  std::vector<MailRecipient> to, cc, bcc;
};

struct ComposedMail {
  std::string message_id;   // without angle brackets
  std::string with_bcc;     // the stored copy
  std::string without_bcc;  // what goes to the transport
};

// The message as text, with a fresh Message-ID and the current date.
ComposedMail compose_mail(const OutgoingMail& mail);

// Whether `entry` reads back as exactly one mailbox whose address is `entry` itself.
bool is_single_mailbox_address(std::string_view entry);

// Whether `observed` is `expected` (line breaks, tabs and no-break spaces read as spaces, runs of
// spaces as one), possibly followed by a space and more text (an appended signature).
bool mail_bodies_match(std::string_view expected, std::string_view observed);

}  // namespace vask::execution::apple_apps::standin
