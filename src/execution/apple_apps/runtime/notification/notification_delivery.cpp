#include "execution/apple_apps/runtime/notification/notification_delivery.hpp"

#include <chrono>

#include "foundation/digest.hpp"
#include "platform/notifications/desktop_notifications.hpp"

namespace vask::execution::apple_apps::notification {
namespace {

constexpr std::chrono::seconds kSubmissionLimit{5};
constexpr char kApplicationName[] = "Vask";

}  // namespace

direct::NativeExecutionFailure failure(std::string_view code) {
  return {std::string(code), std::string(code), false};
}

direct::NativeExecutionFailure failure_unknown(std::string_view code) {
  return {std::string(code), std::string(code), true};
}

std::expected<foundation::Json, direct::NativeExecutionFailure> deliver_and_verify(
    std::string_view title, const std::optional<std::string>& subtitle, std::string_view body,
    std::string_view binding) {
  const std::string identifier = kIdentifierPrefix + std::string(binding);
  platform::notifications::DesktopNotification notification;
  notification.application = kApplicationName;
  notification.summary = std::string(title);
  notification.body = subtitle ? *subtitle + "\n" + std::string(body) : std::string(body);
  notification.text_hints = {{kIdentifierHint, identifier}};
  auto posted = platform::notifications::send_notification(notification, kSubmissionLimit);
  if (!posted) {
    using platform::notifications::NotificationFailure;
    switch (posted.error()) {
      case NotificationFailure::unavailable:
        return std::unexpected(failure("notification_framework_unavailable"));
      case NotificationFailure::refused:
        return std::unexpected(failure("notification_submission_failed"));
      case NotificationFailure::no_reply:
        return std::unexpected(failure_unknown("notification_submission_timeout"));
    }
  }
  foundation::Json result = foundation::Json::object();
  result["backend"] = "user_notifications";
  result["verified"] = true;
  result["binding"] = binding;
  result["nativeIdentifierSha256"] = foundation::sha256_hex(identifier);
  result["nativeOutcome"] = "delivered";
  return result;
}

}  // namespace vask::execution::apple_apps::notification
