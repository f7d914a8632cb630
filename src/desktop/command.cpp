#include "desktop/command.hpp"

#include <fmt/format.h>

#include <utility>

namespace vask::desktop {

DeferredAnswer::DeferredAnswer(std::move_only_function<void(Answer)> deliver)
    : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void DeferredAnswer::send(Answer answer) const {
  std::move_only_function<void(Answer)> deliver;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    deliver = std::exchange(state_->deliver, nullptr);
  }
  if (deliver) deliver(std::move(answer));
}

namespace refusal {

std::string state_not_managed(std::string_view label, std::string_view command) {
  return fmt::format("state not managed for field `{}` on command `{}`", label, command);
}

std::string invalid_argument(std::string_view key, std::string_view command,
                             std::string_view detail) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string missing_required_key(std::string_view key, std::string_view command) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string command_not_allowed(std::string_view command, std::string_view window) {
  return fmt::format("command `{}` is not allowed for window `{}`", command, window);
}

std::string command_not_found(std::string_view command) {
  return fmt::format("command `{}` not found", command);
}

std::string command_failed(std::string_view command) {
  return fmt::format("command `{}` failed on an internal fault", command);
}

std::string shutting_down(std::string_view command) {
  return fmt::format("command `{}` was not run because the application is shutting down", command);
}

}  // namespace refusal

namespace detail {

const foundation::Json* find_argument(const foundation::Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  const auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

}  // namespace detail

}  // namespace vask::desktop
