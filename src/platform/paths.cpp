#include "platform/paths.hpp"

#include <system_error>

#include "foundation/private_files.hpp"
#include "platform/app_identity.hpp"

extern char** environ;

namespace vask::platform {

namespace {

namespace fs = std::filesystem;
using foundation::Result;

constexpr std::uint64_t kMaxUserDirsBytes = 64 * 1024;

// `path` without "." / ".." steps and without a trailing separator.
fs::path normalized(const fs::path& path) {
  fs::path result = path.lexically_normal();
  if (!result.has_filename() && result != result.root_path()) result = result.parent_path();
  return result;
}

// An absolute path from a variable, or nothing when the variable is unset, empty or relative
// (relative XDG values are to be ignored).
std::optional<fs::path> absolute_variable(const Environment& environment, std::string_view name) {
  std::optional<std::string> value = environment.get(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return normalized(fs::path(*value));
}

// $<variable> when it is an absolute path, else $HOME/<fallback>.
Result<fs::path> xdg_base(const Environment& environment, std::string_view variable,
                          std::string_view fallback) {
  if (std::optional<fs::path> value = absolute_variable(environment, variable)) return *value;
  Result<fs::path> home = home_folder(environment);
  if (!home) return home;
  return *home / fallback;
}

// Reads one quoted value of user-dirs.dirs: "$HOME/..." or "/...", with backslash escapes.
// Returns nothing for any other form.
std::optional<fs::path> parse_user_dir_value(std::string_view text, const fs::path& home) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  text.remove_prefix(1);
  std::string value;
  bool closed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      value.push_back(text[++i]);
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      value.push_back(c);
    }
  }
  if (!closed) return std::nullopt;
  constexpr std::string_view kHomePrefix = "$HOME";
  if (value.starts_with(kHomePrefix)) {
    std::string_view rest = std::string_view(value).substr(kHomePrefix.size());
    if (rest.empty()) return home;
    if (rest.front() != '/') return std::nullopt;
    return normalized(home / rest.substr(1));
  }
  if (value.starts_with('/')) return normalized(fs::path(value));
  return std::nullopt;
}

// The value of the last valid `key` line of the user-dirs file, or nothing.
std::optional<fs::path> user_dir_from_user_dirs(const fs::path& file, std::string_view key,
                                                const fs::path& home) {
  Result<std::string> text = foundation::read_file_bounded(file, kMaxUserDirsBytes);
  if (!text) return std::nullopt;
  std::optional<fs::path> found;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() != '=') continue;
    line.remove_prefix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (std::optional<fs::path> value = parse_user_dir_value(line, home)) found = std::move(value);
  }
  return found;
}

AppPaths isolated_paths(const fs::path& root) {
  AppPaths paths;
  paths.data_root = root;
  paths.cache_root = root / "cache";
  paths.log_dir = root / "logs";
  paths.keychain_dir = root / "keychain";
  paths.runtime_dir = root / "runtime";
  paths.downloads_dir = root / "downloads";
  paths.temp_dir = root / "tmp";
  paths.isolated = true;
  return paths;
}

Result<AppPaths> user_paths(const Environment& environment) {
  const std::string_view id = kBundleIdentifier;
  Result<fs::path> data_home = xdg_base(environment, "XDG_DATA_HOME", ".local/share");
  if (!data_home) return std::unexpected(data_home.error());
  Result<fs::path> cache_home = xdg_base(environment, "XDG_CACHE_HOME", ".cache");
  if (!cache_home) return std::unexpected(cache_home.error());
  Result<fs::path> state_home = xdg_base(environment, "XDG_STATE_HOME", ".local/state");
  if (!state_home) return std::unexpected(state_home.error());
  Result<fs::path> config_home = xdg_base(environment, "XDG_CONFIG_HOME", ".config");
  if (!config_home) return std::unexpected(config_home.error());
  Result<fs::path> home = home_folder(environment);
  if (!home) return std::unexpected(home.error());

  AppPaths paths;
  paths.data_root = *data_home / id;
  paths.cache_root = *cache_home / id;
  paths.log_dir = *state_home / id / "logs";
  paths.keychain_dir = *data_home / "vask-keychain";
  if (std::optional<fs::path> runtime = absolute_variable(environment, "XDG_RUNTIME_DIR")) {
    paths.runtime_dir = *runtime / id;
  } else {
    paths.runtime_dir = paths.cache_root / "runtime";
  }
  paths.downloads_dir =
      user_dir_from_user_dirs(*config_home / "user-dirs.dirs", "XDG_DOWNLOAD_DIR", *home)
          .value_or(*home / "Downloads");
  paths.temp_dir = absolute_variable(environment, "TMPDIR").value_or(fs::path("/tmp"));
  paths.isolated = false;
  const std::optional<std::string> bus = environment.get("DBUS_SESSION_BUS_ADDRESS");
  paths.session_bus = bus && !bus->empty() && *bus != "disabled:";
  return paths;
}

}  // namespace

Result<fs::path> home_folder(const Environment& environment) {
  if (std::optional<fs::path> home = absolute_variable(environment, "HOME")) return *home;
  return foundation::fail("app_paths_unavailable",
                          "the home folder is unknown: HOME is unset, empty or not absolute");
}

Result<UserFolders> resolve_user_folders(const Environment& environment) {
  Result<fs::path> config_home = xdg_base(environment, "XDG_CONFIG_HOME", ".config");
  if (!config_home) return std::unexpected(config_home.error());
  Result<fs::path> home = home_folder(environment);
  if (!home) return std::unexpected(home.error());
  const fs::path file = *config_home / "user-dirs.dirs";
  const auto folder = [&](std::string_view key, std::string_view fallback) {
    return user_dir_from_user_dirs(file, key, *home).value_or(*home / fallback);
  };
  return UserFolders{folder("XDG_DESKTOP_DIR", "Desktop"),
                     folder("XDG_DOCUMENTS_DIR", "Documents"),
                     folder("XDG_DOWNLOAD_DIR", "Downloads"),
                     folder("XDG_PICTURES_DIR", "Pictures")};
}

Environment Environment::from_process() {
  std::map<std::string, std::string, std::less<>> values;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    values.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return Environment(std::move(values));
}

std::optional<std::string> Environment::get(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

Result<AppPaths> resolve_app_paths(const Environment& environment) {
  std::optional<std::string> isolated = environment.get(kIsolatedDataRootVariable);
  if (isolated && !isolated->empty()) {
    std::error_code error;
    fs::path root = fs::absolute(fs::path(*isolated), error);
    if (error) {
      return foundation::fail("app_paths_unavailable",
                              "the isolated data root cannot be made absolute");
    }
    return isolated_paths(normalized(root));
  }
  return user_paths(environment);
}

foundation::Status ensure_app_directories(const AppPaths& paths) {
  for (const fs::path* folder : {&paths.data_root, &paths.cache_root, &paths.log_dir,
                                 &paths.keychain_dir, &paths.runtime_dir}) {
    foundation::Status made = foundation::ensure_private_directory(*folder);
    if (!made) return made;
  }
  return {};
}

}  // namespace vask::platform
