#include "turns/commands/turn_activity.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace vask::turns::commands {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lowered;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::ranges::any_of(parts, [&](std::string_view part) {
    return text.find(part) != std::string_view::npos;
  });
}

}  // namespace

activity::ActivityFailureCategory activity_failure_category(std::string_view code,
                                                            std::string_view stage) {
  using enum activity::ActivityFailureCategory;
  const std::string c = lower_ascii(code);
  const std::string s = lower_ascii(stage);
  if (contains_any(c, {"routing", "router"}) || s == "routing") return routing;
  if (contains_any(c, {"local_model"}) || s == "local_model") return local_model;
  if (contains_any(c, {"cloud", "credential", "provider"})) return cloud_service;
  if (contains_any(c, {"native", "tools", "capability", "postcondition", "execution"}) ||
      s == "execution") {
    return native_execution;
  }
  if (contains_any(c, {"persistence", "evidence"}) || c.starts_with("data_") ||
      contains_any(s, {"persistence"}) || s == "load") {
    return persistence;
  }
  if (contains_any(c, {"setup"}) || s == "preflight") return setup;
  return unknown;
}

}  // namespace vask::turns::commands
