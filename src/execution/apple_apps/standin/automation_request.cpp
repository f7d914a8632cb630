#include "execution/apple_apps/standin/automation_request.hpp"

#include <filesystem>
#include <variant>

#include "execution/apple_apps/standin/contacts_operations.hpp"
#include "execution/apple_apps/standin/mail_operations.hpp"
#include "foundation/json_reader.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

namespace resolved = contracts::resolved;

struct AutomationRequest {
  contracts::ResolvedAppleAppArguments arguments;
  std::filesystem::path mail_root;
  std::filesystem::path sendmail_path;
};

std::optional<std::filesystem::path> absolute_path(const foundation::Json& request,
                                                   const char* key) {
  const auto found = request.find(key);
  if (found == request.end() || !found->is_string()) return std::nullopt;
  std::filesystem::path path(found->get<std::string>());
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<AutomationRequest> read_request(std::string_view input) {
  const auto json = foundation::read_json(input);
  if (!json || !json->is_object() || json->size() != 3 || !json->contains("request")) {
    return std::nullopt;
  }
  auto arguments = contracts::ResolvedAppleAppArguments::from_json_value((*json)["request"]);
  auto mail_root = absolute_path(*json, "mailRoot");
  auto sendmail_path = absolute_path(*json, "sendmailPath");
  if (!arguments || !mail_root || !sendmail_path) return std::nullopt;
  return AutomationRequest{std::move(*arguments), std::move(*mail_root), std::move(*sendmail_path)};
}

StandinResult<std::string> perform(const AutomationRequest& request,
                                   platform::address_book::AddressBook& book) {
  const MailContext mail{request.mail_root, request.sendmail_path, [&book] { return book.contacts(); }};
  return std::visit(
      [&](const auto& operation) -> StandinResult<std::string> {
        using Operation = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<Operation, resolved::MailRead>) {
          return read_mail(operation, mail);
        } else if constexpr (std::is_same_v<Operation, resolved::MailDraft>) {
          return draft_mail(operation, mail);
        } else if constexpr (std::is_same_v<Operation, resolved::MailSend>) {
          return send_mail(operation, mail);
        } else if constexpr (std::is_same_v<Operation, resolved::MailDelete>) {
          return delete_mail(operation, mail);
        } else if constexpr (std::is_same_v<Operation, resolved::ContactsRead>) {
          return read_contacts(operation, mail.contacts);
        } else if constexpr (std::is_same_v<Operation, resolved::ContactsLookup>) {
          return lookup_contacts(operation, mail.contacts);
        } else if constexpr (std::is_same_v<Operation, resolved::ContactsCreate>) {
          return create_contact(operation, book);
        } else {
          return standin_failure("operation unavailable", StandinExit::unavailable);
        }
      },
      request.arguments.alternative);
}

}  // namespace

AutomationOutcome serve_automation_request(std::string_view input,
                                           platform::address_book::AddressBook& book) {
  const auto request = read_request(input);
  if (!request) {
    return {static_cast<int>(StandinExit::request_unreadable), "",
            "automation request unreadable\n"};
  }
  auto answer = perform(*request, book);
  if (!answer) return {static_cast<int>(answer.error().exit), "", answer.error().line + "\n"};
  return {0, std::move(*answer), ""};
}

}  // namespace vask::execution::apple_apps::standin
