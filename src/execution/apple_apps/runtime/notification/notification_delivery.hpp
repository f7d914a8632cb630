// The desktop notification of "apple.notification.deliver": posted to the freedesktop
// notification service with the hint "x-vask-zelk2-identifier" naming it; the server's id in its
// reply stands for the delivered notification, since the service keeps no list of them.
//
// Thread safety: keeps no state; calls may run at once, each blocking its thread up to 5 s.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "execution/direct/native_executor.hpp"
#include "foundation/json.hpp"

namespace vask::execution::apple_apps::notification {

inline constexpr char kIdentifierHint[] = "x-vask-zelk2-identifier";
inline constexpr char kIdentifierPrefix[] = "vask-zelk2-";

// A failure whose code is its diagnostic, with the outcome-unknown flag false or true.
direct::NativeExecutionFailure failure(std::string_view code);
direct::NativeExecutionFailure failure_unknown(std::string_view code);

// Posts the notification (the subtitle, when there is one, as the body's first line) and answers
// {"backend": "user_notifications", "verified": true, "binding", "nativeIdentifierSha256" (of
// "vask-zelk2-" + binding), "nativeOutcome": "delivered"}. Failures:
// "notification_framework_unavailable" (no bus or no service: nothing sent),
// "notification_submission_failed" (an error reply), "notification_submission_timeout" (no reply
// within 5 s; flag true).
std::expected<foundation::Json, direct::NativeExecutionFailure> deliver_and_verify(
    std::string_view title, const std::optional<std::string>& subtitle, std::string_view body,
    std::string_view binding);

}  // namespace vask::execution::apple_apps::notification
