#include "execution/apple_apps/resolver/field_checks.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/unicode_text.hpp"

namespace vask::execution::apple_apps::resolver::field_checks {
namespace {

using contracts::AppleAppsError;

constexpr std::size_t kMaxAddressScalars = 254;
constexpr std::size_t kMaxSubjectScalars = 998;
constexpr std::size_t kMaxMailBodyScalars = 20000;
constexpr std::size_t kMaxLookupFieldScalars = 32;
constexpr std::size_t kMaxLookupFields = 3;
constexpr std::array<std::string_view, 3> kLookupFields{"email_addresses", "organization",
                                                        "phone_numbers"};

std::unexpected<AppleAppsError> invalid(std::string_view field) {
  return std::unexpected(AppleAppsError::invalid_request(field));
}

bool holds_white_space(std::string_view value) {
  const auto pieces = foundation::split_at_white_space(value);
  return pieces.size() != 1 || pieces.front().size() != value.size();
}

// The value of the two ASCII digits at `at`, or -1.
int two_digits(std::string_view text, std::size_t at) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(text[at]) || !digit(text[at + 1])) return -1;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

AppleAppsResult<void> required(std::string_view text, std::size_t max_scalars) {
  return contracts::validate_machine("text", text, max_scalars);
}

AppleAppsResult<void> optional(const OptionalText& text, std::size_t max_scalars) {
  if (!text) return {};
  return required(*text, max_scalars);
}

AppleAppsResult<void> limit(std::uint64_t count, std::uint64_t max) {
  if (count == 0 || count > max) return std::unexpected(AppleAppsError::invalid_limit());
  return {};
}

AppleAppsResult<void> validate_email(std::string_view value) {
  const std::size_t at = value.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == value.size() ||
      value.find('@', at + 1) != std::string_view::npos || holds_white_space(value)) {
    return invalid("email");
  }
  return {};
}

AppleAppsResult<void> validate_local_iso(std::string_view value) {
  const auto refused = [] { return invalid("due_local_iso"); };
  if (value.size() != 19 || value[4] != '-' || value[7] != '-' || value[10] != 'T' ||
      value[13] != ':' || value[16] != ':') {
    return refused();
  }
  const int century = two_digits(value, 0);
  const int year_in_century = two_digits(value, 2);
  const int month = two_digits(value, 5);
  const int day = two_digits(value, 8);
  const int hour = two_digits(value, 11);
  const int minute = two_digits(value, 14);
  const int second = two_digits(value, 17);
  if (century < 0 || year_in_century < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 ||
      second < 0) {
    return refused();
  }
  const int year = century * 100 + year_in_century;
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return refused();
  }
  return {};
}

AppleAppsResult<void> mail_recipients(const TextList& addresses, bool allow_display_names) {
  for (const std::string& address : addresses) {
    auto text = required(address, kMaxAddressScalars);
    if (!text) return text;
    if (foundation::has_control_character(address)) return invalid("email");
    if (address.find('@') != std::string::npos || !allow_display_names) {
      auto email = validate_email(address);
      if (!email) return email;
    }
  }
  return {};
}

AppleAppsResult<void> mail(const MailFields& fields, bool require_to, bool allow_display_names) {
  for (const TextList* list : {&fields.to, &fields.cc, &fields.bcc}) {
    auto recipients = mail_recipients(*list, allow_display_names);
    if (!recipients) return recipients;
  }
  if (require_to && fields.to.empty()) return invalid("to");
  auto subject = required(fields.subject, kMaxSubjectScalars);
  if (!subject) return subject;
  return required(fields.body, kMaxMailBodyScalars);
}

AppleAppsResult<TextList> lookup_fields(TextList fields) {
  if (fields.empty() || fields.size() > kMaxLookupFields) {
    return std::unexpected(AppleAppsError::capability_mismatch());
  }
  for (const std::string& field : fields) {
    auto text = required(field, kMaxLookupFieldScalars);
    if (!text) return std::unexpected(std::move(text.error()));
  }
  std::ranges::sort(fields);
  const bool repeated = std::ranges::adjacent_find(fields) != fields.end();
  const bool unknown = std::ranges::any_of(fields, [](const std::string& field) {
    return std::ranges::find(kLookupFields, field) == kLookupFields.end();
  });
  if (repeated || unknown) return std::unexpected(AppleAppsError::capability_mismatch());
  return fields;
}

}  // namespace vask::execution::apple_apps::resolver::field_checks
