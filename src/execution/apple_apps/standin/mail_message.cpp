#include "execution/apple_apps/standin/mail_message.hpp"

#include <gmime/gmime.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "execution/apple_apps/standin/html_text.hpp"
#include "platform/glib_handles.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

using platform::GObjectPtr;

struct GFreeDeleter {
  void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

void initialize_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

std::string text_of(const char* text) { return text == nullptr ? std::string() : std::string(text); }

void append_recipients(InternetAddressList* list, std::vector<MailRecipient>& out) {
  if (list == nullptr) return;
  const int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      append_recipients(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), out);
    } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
      out.push_back({text_of(internet_address_get_name(address)),
                     text_of(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)))});
    }
  }
}

// The first text part of `subtype` ("plain", "html") that is not an attachment, depth first.
GMimeTextPart* find_text_part(GMimeObject* object, const char* subtype) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      if (GMimeTextPart* found = find_text_part(g_mime_multipart_get_part(multipart, i), subtype)) {
        return found;
      }
    }
    return nullptr;
  }
  if (!GMIME_IS_TEXT_PART(object) || g_mime_part_is_attachment(GMIME_PART(object))) return nullptr;
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return g_mime_content_type_is_type(type, "text", subtype) ? GMIME_TEXT_PART(object) : nullptr;
}

std::string text_of_part(GMimeTextPart* part) {
  const GText text(g_mime_text_part_get_text(part));
  return text_of(text.get());
}

void add_recipients(GMimeMessage* message, GMimeAddressType type,
                    const std::vector<MailRecipient>& recipients) {
  InternetAddressList* list = g_mime_message_get_addresses(message, type);
  for (const MailRecipient& recipient : recipients) {
    GObjectPtr<InternetAddress> mailbox(internet_address_mailbox_new(
        recipient.name.empty() ? nullptr : recipient.name.c_str(), recipient.address.c_str()));
    internet_address_list_add(list, mailbox.get());
  }
}

std::string message_text(GMimeMessage* message) {
  const GText text(g_mime_object_to_string(GMIME_OBJECT(message), nullptr));
  return text_of(text.get());
}

std::string normalized_body(std::string_view body) {
  std::string spaced;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r' || c == '\n' || c == '\t') {
      spaced += ' ';
    } else if (c == '\xc2' && i + 1 < body.size() && body[i + 1] == '\xa0') {
      spaced += ' ';
      ++i;
    } else {
      spaced += c;
    }
  }
  std::string collapsed;
  for (const char c : spaced) {
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += c;
  }
  return collapsed;
}

}  // namespace

std::optional<StoredMail> read_stored_mail(std::string_view bytes) {
  initialize_gmime();
  GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (message == nullptr) return std::nullopt;
  StoredMail mail;
  mail.message_id = text_of(g_mime_message_get_message_id(message.get()));
  InternetAddressList* from = g_mime_message_get_from(message.get());
  if (from != nullptr) {
    const GText sender(internet_address_list_to_string(from, nullptr, FALSE));
    mail.sender = text_of(sender.get());
  }
  mail.subject = text_of(g_mime_message_get_subject(message.get()));
  GMimeObject* body = g_mime_message_get_mime_part(message.get());
  if (body != nullptr) {
    if (GMimeTextPart* plain = find_text_part(body, "plain")) {
      mail.text = text_of_part(plain);
    } else if (GMimeTextPart* html = find_text_part(body, "html")) {
      mail.text = html_to_text(text_of_part(html));
    }
  }
  append_recipients(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO), mail.to);
  append_recipients(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_CC), mail.cc);
  append_recipients(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_BCC), mail.bcc);
  return mail;
}

ComposedMail compose_mail(const OutgoingMail& mail) {
  initialize_gmime();
  GObjectPtr<GMimeMessage> message(g_mime_message_new(TRUE));
  g_mime_message_set_subject(message.get(), mail.subject.c_str(), "utf-8");
  add_recipients(message.get(), GMIME_ADDRESS_TYPE_TO, mail.to);
  add_recipients(message.get(), GMIME_ADDRESS_TYPE_CC, mail.cc);
  add_recipients(message.get(), GMIME_ADDRESS_TYPE_BCC, mail.bcc);
  GDateTime* now = g_date_time_new_now_local();
  g_mime_message_set_date(message.get(), now);
  g_date_time_unref(now);
  char host[256] = "localhost";
  ::gethostname(host, sizeof host - 1);
  const GText message_id(g_mime_utils_generate_message_id(host));
  g_mime_message_set_message_id(message.get(), message_id.get());

  GObjectPtr<GMimeTextPart> body(g_mime_text_part_new_with_subtype("plain"));
  g_mime_text_part_set_text(body.get(), mail.body.c_str());
  g_mime_part_set_content_encoding(
      GMIME_PART(body.get()),
      g_mime_part_get_best_content_encoding(GMIME_PART(body.get()),
                                            GMIME_ENCODING_CONSTRAINT_7BIT));
  g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(body.get()));

  ComposedMail composed;
  composed.message_id = text_of(g_mime_message_get_message_id(message.get()));
  composed.with_bcc = message_text(message.get());
  g_mime_object_remove_header(GMIME_OBJECT(message.get()), "Bcc");
  composed.without_bcc = message_text(message.get());
  return composed;
}

bool is_single_mailbox_address(std::string_view entry) {
  initialize_gmime();
  const std::string text(entry);
  GObjectPtr<InternetAddressList> list(internet_address_list_parse(nullptr, text.c_str()));
  if (list == nullptr || internet_address_list_length(list.get()) != 1) return false;
  InternetAddress* address = internet_address_list_get_address(list.get(), 0);
  return INTERNET_ADDRESS_IS_MAILBOX(address) &&
         text_of(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))) == entry;
}

bool mail_bodies_match(std::string_view expected, std::string_view observed) {
  const std::string want = normalized_body(expected);
  const std::string seen = normalized_body(observed);
  if (want == seen) return true;
  return seen.size() > want.size() && seen.starts_with(want) && seen[want.size()] == ' ';
}

}  // namespace vask::execution::apple_apps::standin
