#include "execution/apple_apps/runtime/scripts/operation_driver.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "execution/apple_apps/runtime/notification/notification_delivery.hpp"
#include "execution/apple_apps/runtime/scripts/notes_creation.hpp"
#include "execution/apple_apps/runtime/scripts/script.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::apple_apps::scripts {
namespace {

using contracts::ResolvedAppleAppArguments;
using foundation::Json;
namespace resolved = contracts::resolved;

constexpr char kRecordSeparator = '\x1e';
constexpr char kGroupSeparator = '\x1d';
constexpr std::size_t kMailScanLimit = 200;

std::vector<std::string> rows_of(std::string_view answer) {
  return answer.empty() ? std::vector<std::string>{} : split_at(answer, kRecordSeparator);
}

Json verified_result() {
  Json result = Json::object();
  result["backend"] = "applescript";
  result["verified"] = true;
  return result;
}

bool is_read(const ResolvedAppleAppArguments& request) {
  return std::visit(
      []<class Op>(const Op&) {
        return std::is_same_v<Op, resolved::MailRead> || std::is_same_v<Op, resolved::NotesRead> ||
               std::is_same_v<Op, resolved::RemindersRead> ||
               std::is_same_v<Op, resolved::ContactsRead> ||
               std::is_same_v<Op, resolved::ContactsLookup> ||
               std::is_same_v<Op, resolved::PhotosRead> || std::is_same_v<Op, resolved::MusicRead>;
      },
      request.alternative);
}

// Codes of failures where the program never started or never reached the store, and the
// unresolved contact, which the program reports before it writes anything.
bool nothing_written(std::string_view code) {
  return code == "apple_permission_required" || code == "apple_automation_unavailable" ||
         code == "apple_automation_write_failed" || code == "apple_automation_stdin_unavailable" ||
         code == "apple_mail_contact_unresolved";
}

ScriptResult<Json> row_read(std::string_view answer, std::string_view key, std::uint64_t limit) {
  const std::vector<std::string> rows = rows_of(answer);
  if (rows.size() > limit) return std::unexpected(failure("apple_result_exceeded_bound", false));
  Json items = Json::array();
  for (const std::string& row : rows) items.push_back(split_at(row, '\x1f'));
  Json result = verified_result();
  result[std::string(key)] = std::move(items);
  result["returnedCount"] = rows.size();
  result["bounded"] = true;
  return result;
}

bool lists(const resolved::ContactsLookup& lookup, std::string_view field) {
  return std::find(lookup.fields.begin(), lookup.fields.end(), field) != lookup.fields.end();
}

Json values_of(const std::string& field) {
  return field.empty() ? Json::array() : Json(split_at(field, kGroupSeparator));
}

ScriptResult<Json> contacts_lookup(std::string_view answer, const resolved::ContactsLookup& lookup) {
  const std::vector<std::string> rows = rows_of(answer);
  Json contacts = Json::array();
  for (const std::string& row : rows) {
    auto values = fields(row, 5);
    if (!values) return std::unexpected(std::move(values.error()));
    Json contact = Json::object();
    contact["nativeOpaqueId"] = (*values)[0];
    contact["displayName"] = (*values)[1];
    if (lists(lookup, "organization")) contact["organization"] = (*values)[2];
    if (lists(lookup, "email_addresses")) contact["emailAddresses"] = values_of((*values)[3]);
    if (lists(lookup, "phone_numbers")) contact["phoneNumbers"] = values_of((*values)[4]);
    contacts.push_back(std::move(contact));
  }
  if (rows.size() > lookup.max_results) {
    return std::unexpected(failure("apple_result_exceeded_bound", false));
  }
  Json result = verified_result();
  result["contacts"] = std::move(contacts);
  result["returnedCount"] = rows.size();
  result["bounded"] = true;
  result["requestedFields"] = lookup.fields;
  return result;
}

ScriptResult<Json> write_answer(std::string_view answer, const std::string& binding) {
  auto values = fields(answer, 3);
  if (!values) return std::unexpected(std::move(values.error()));
  if ((*values)[0] != "ok" || (*values)[1] != binding || (*values)[2].empty()) {
    return std::unexpected(failure("apple_postcondition_not_verified", true));
  }
  Json result = verified_result();
  result["binding"] = binding;
  result["nativeIdentifierSha256"] = foundation::sha256_hex((*values)[2]);
  result["nativeOutcome"] = (*values)[2];
  return result;
}

ScriptResult<Json> parse_answer(std::string_view answer, const ResolvedAppleAppArguments& request) {
  return std::visit(
      [&]<class Op>(const Op& op) -> ScriptResult<Json> {
        if constexpr (std::is_same_v<Op, resolved::MailRead>) {
          auto result = row_read(answer, "messages", op.max_messages);
          if (!result) return result;
          (*result)["mailbox"] = op.mailbox;
          (*result)["unreadOnly"] = op.unread_only;
          (*result)["scanLimit"] = kMailScanLimit;
          (*result)["scope"] = "recent_mailbox_messages";
          return result;
        } else if constexpr (std::is_same_v<Op, resolved::NotesRead>) {
          return row_read(answer, "notes", op.max_notes);
        } else if constexpr (std::is_same_v<Op, resolved::RemindersRead>) {
          return row_read(answer, "reminders", op.max_reminders);
        } else if constexpr (std::is_same_v<Op, resolved::ContactsRead>) {
          return row_read(answer, "contacts", op.max_contacts);
        } else if constexpr (std::is_same_v<Op, resolved::PhotosRead>) {
          return row_read(answer, "photos", op.max_photos);
        } else if constexpr (std::is_same_v<Op, resolved::ContactsLookup>) {
          return contacts_lookup(answer, op);
        } else if constexpr (std::is_same_v<Op, resolved::MusicRead>) {
          auto values = fields(answer, 4);
          if (!values) return std::unexpected(std::move(values.error()));
          Json result = verified_result();
          result["playerState"] = (*values)[0];
          result["persistentId"] = (*values)[1];
          result["track"] = (*values)[2];
          result["artist"] = (*values)[3];
          return result;
        } else {
          return write_answer(answer, op.binding);
        }
      },
      request.alternative);
}

// The N-th recipient entry without an at sign, counting from 0 over to, cc and bcc.
std::optional<std::string> unresolved_name(const resolved::MailDraft& draft,
                                           std::string_view diagnostic) {
  constexpr std::string_view kPrefix = "contactIndex=";
  if (!diagnostic.starts_with(kPrefix)) return std::nullopt;
  const std::string_view digits = diagnostic.substr(kPrefix.size());
  std::uint64_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  for (const auto* entries : {&draft.to, &draft.cc, &draft.bcc}) {
    for (const std::string& entry : *entries) {
      if (entry.find('@') != std::string::npos) continue;
      if (index == 0) return entry;
      --index;
    }
  }
  return std::nullopt;
}

}  // namespace

NativeExecutionFailure attribute_apple_app_failure(const ResolvedAppleAppArguments& request,
                                                   NativeExecutionFailure failure,
                                                   std::uint64_t limit_seconds) {
  const auto* draft = std::get_if<resolved::MailDraft>(&request.alternative);
  if (draft == nullptr) return failure;
  const std::string& code = failure.code;
  if (code == "apple_permission_required" || code == "apple_automation_unavailable" ||
      code == "apple_automation_write_failed" || code == "apple_automation_stdin_unavailable") {
    return failure;
  }
  if (code == "apple_mail_contact_unresolved") {
    const auto name = unresolved_name(*draft, failure.message);
    failure.message =
        name ? "Apple Mail could not resolve contact '" + *name + "' without an email address"
             : "Apple Mail could not resolve a contact name without an email address";
    failure.outcome_unknown = false;
    return failure;
  }
  std::string message = "Apple Mail could not open or verify the native draft";
  if (code == "apple_result_invalid" || code == "apple_postcondition_not_verified") {
    message = "Apple Mail opened a draft but its populated fields could not be verified";
  } else if (code == "apple_automation_timeout") {
    message = "Apple Mail automation timed out after " + std::to_string(limit_seconds) + " seconds";
  }
  return {"apple_mail_automation_error", std::move(message), failure.outcome_unknown};
}

ScriptResult<Json> execute_with_timeout(const ResolvedAppleAppArguments& request,
                                        std::chrono::nanoseconds limit,
                                        const AppleAutomationOptions& options) {
  if (const auto* deliver = std::get_if<resolved::NotificationDeliver>(&request.alternative)) {
    return notification::deliver_and_verify(deliver->title, deliver->subtitle, deliver->body,
                                            deliver->binding);
  }
  if (std::holds_alternative<resolved::NotesCreate>(request.alternative)) {
    static const foundation::SystemClock clock;
    return create_note_staged(request, limit, options, clock);
  }
  auto text = script(request, options);
  if (!text) return std::unexpected(std::move(text.error()));
  const bool write = !is_read(request);
  const auto seconds =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(limit).count());

  auto answer = run_osascript_at(options.program, *text, limit);
  if (!answer) {
    NativeExecutionFailure attributed =
        attribute_apple_app_failure(request, std::move(answer.error()), seconds);
    if (write && !nothing_written(attributed.code)) attributed.outcome_unknown = true;
    return std::unexpected(std::move(attributed));
  }
  auto result = parse_answer(*answer, request);
  if (!result) {
    NativeExecutionFailure attributed =
        attribute_apple_app_failure(request, std::move(result.error()), seconds);
    if (write) attributed.outcome_unknown = true;
    return std::unexpected(std::move(attributed));
  }
  return result;
}

}  // namespace vask::execution::apple_apps::scripts
