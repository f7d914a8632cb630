// The checks that resolution applies to the values of an Apple-app request. None of them changes
// a value: a value either passes as written or the request is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "execution/apple_apps/contracts/effect_context.hpp"
#include "execution/apple_apps/contracts/resolved_apple_app_arguments.hpp"

namespace vask::execution::apple_apps::resolver::field_checks {

using contracts::AppleAppsResult;
using contracts::OptionalText;
using contracts::TextList;

// The text rule with at most `max_scalars` scalar values. Errors: InvalidRequest "text".
AppleAppsResult<void> required(std::string_view text, std::size_t max_scalars);

// required() on a given value; a value not given passes.
AppleAppsResult<void> optional(const OptionalText& text, std::size_t max_scalars);

// A read's count from 1 to `max`. Errors: InvalidLimit.
AppleAppsResult<void> limit(std::uint64_t count, std::uint64_t max);

// Passes when `value` holds "@" with text before the first "@", text after it holding no further
// "@", and no Unicode white space anywhere. Errors: InvalidRequest "email".
AppleAppsResult<void> validate_email(std::string_view value);

// Passes exactly YYYY-MM-DDTHH:MM:SS, a real Gregorian date from year 1900, hour 0..23, minute
// and second 0..59; no offset, fraction or "Z". Errors: InvalidRequest "due_local_iso".
AppleAppsResult<void> validate_local_iso(std::string_view value);

// Each address in order: the text rule with 254 (Errors: "text"); no control character
// (U+0000..U+001F, U+007F..U+009F) (Errors: "email"); validate_email() when it holds "@" or
// display names are not allowed. Without "@", a display name passes unchecked when allowed.
AppleAppsResult<void> mail_recipients(const TextList& addresses, bool allow_display_names);

struct MailFields {
  const TextList& to;
  const TextList& cc;
  const TextList& bcc;
  std::string_view subject;
  std::string_view body;
};

// The recipients of `to`, `cc` and `bcc` in that order; then, when `require_to`, at least one
// `to` address (Errors: InvalidRequest "to"); then subject (998) and body (20,000) by the text
// rule. The lists have no maximum length and may repeat an address.
AppleAppsResult<void> mail(const MailFields& fields, bool require_to, bool allow_display_names);

// A contact lookup's field list: 1 to 3 entries, each by the text rule with 32, returned sorted
// by bytes; a repeated entry or one other than "email_addresses", "organization" and
// "phone_numbers" is refused. Errors: CapabilityMismatch, or InvalidRequest "text".
AppleAppsResult<TextList> lookup_fields(TextList fields);

}  // namespace vask::execution::apple_apps::resolver::field_checks
