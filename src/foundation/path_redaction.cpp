#include "foundation/path_redaction.hpp"

#include <array>
#include <cstdlib>

namespace vask::foundation {

namespace {

constexpr std::array<std::string_view, 2> kHomeParents = {"/Users/", "/home/"};

bool is_control(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7f;
}

bool continues_folder_name(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
         (value >= '0' && value <= '9') || value == '.' || value == '_' || value == '-' ||
         value >= 0x80;
}

// `home` without trailing slashes, or empty when it cannot name a home folder.
std::string_view usable_home(std::string_view home) {
  while (!home.empty() && home.back() == '/') {
    home.remove_suffix(1);
  }
  if (home.empty() || home.front() != '/') {
    return {};
  }
  return home;
}

// Length of the home path starting at `at`, or 0 when none starts there.
std::size_t home_path_length(std::string_view text, std::size_t at, std::string_view home) {
  const std::string_view rest = text.substr(at);
  if (!home.empty() && rest.starts_with(home) &&
      (rest.size() == home.size() || !continues_folder_name(rest[home.size()]))) {
    return home.size();
  }
  for (const std::string_view parent : kHomeParents) {
    if (!rest.starts_with(parent)) {
      continue;
    }
    std::size_t end = parent.size();
    while (end < rest.size() && rest[end] != '/' && !is_control(rest[end])) {
      ++end;
    }
    if (end > parent.size()) {
      return end;
    }
  }
  return 0;
}

void sanitize_strings(Json& value, std::string_view home) {
  if (value.is_string()) {
    value = sanitize_home_paths(value.get_ref<const std::string&>(), home);
  } else if (value.is_structured()) {
    for (auto& member : value) {
      sanitize_strings(member, home);
    }
  }
}

}  // namespace

const std::string& process_home_folder() {
  static const std::string home = [] {
    const char* variable = std::getenv("HOME");
    return std::string(usable_home(variable == nullptr ? "" : variable));
  }();
  return home;
}

std::string sanitize_home_paths(std::string_view text, std::string_view home_folder) {
  const std::string_view home = usable_home(home_folder);
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = home_path_length(text, at, home);
    if (length > 0) {
      result.push_back('~');
      at += length;
    } else {
      result.push_back(text[at]);
      ++at;
    }
  }
  return result;
}

std::string sanitize_home_paths(std::string_view text) {
  return sanitize_home_paths(text, process_home_folder());
}

Json sanitize_home_paths_in_value(const Json& value, std::string_view home_folder) {
  Json copy = value;
  sanitize_strings(copy, home_folder);
  return copy;
}

Json sanitize_home_paths_in_value(const Json& value) {
  return sanitize_home_paths_in_value(value, process_home_folder());
}

}  // namespace vask::foundation
