// Where the application keeps its files on this machine: the data root, caches, the text log, the
// Keychain file store, the per-user runtime folder, Downloads and the temporary folder, resolved
// from the XDG base-directory variables of an environment snapshot.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/error.hpp"

namespace vask::platform {

// When set and non-empty, the application keeps everything it writes inside this folder.
inline constexpr std::string_view kIsolatedDataRootVariable = "VASK_ZELK2_ISOLATED_DATA_ROOT";

// A snapshot of environment variables, so that path resolution can be tested without setenv.
class Environment {
 public:
  Environment() = default;
  explicit Environment(std::map<std::string, std::string, std::less<>> values)
      : values_(std::move(values)) {}

  // Copies the variables of the running process.
  static Environment from_process();

  // The variable's value, or nothing when it is unset. An empty value is returned as it is.
  std::optional<std::string> get(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

struct AppPaths {
  std::filesystem::path data_root;      // database, startup state, diagnostics
  std::filesystem::path cache_root;     // caches that may be deleted at any time
  std::filesystem::path log_dir;        // the text log
  std::filesystem::path keychain_dir;   // the private Keychain file store
  std::filesystem::path runtime_dir;    // per-user locks and sockets
  std::filesystem::path downloads_dir;  // the user's Downloads folder
  std::filesystem::path temp_dir;       // temporary files
  bool isolated = false;                // true when kIsolatedDataRootVariable chose the data root
  // True when a session bus is named (DBUS_SESSION_BUS_ADDRESS set, not empty, not "disabled:")
  // and the data root is not isolated: the Keychain may then choose the Secret Service.
  bool session_bus = false;
};

// $HOME as an absolute, normalised path. Error "app_paths_unavailable" when HOME is unset, empty
// or relative.
foundation::Result<std::filesystem::path> home_folder(const Environment& environment);

// The user's own Desktop, Documents, Downloads and Pictures folders, as XDG_DESKTOP_DIR,
// XDG_DOCUMENTS_DIR, XDG_DOWNLOAD_DIR and XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs give
// them, else $HOME/Desktop, $HOME/Documents, $HOME/Downloads and $HOME/Pictures. Independent of
// an isolated data root; creates nothing.
struct UserFolders {
  std::filesystem::path desktop;
  std::filesystem::path documents;
  std::filesystem::path downloads;
  std::filesystem::path pictures;
};

// Error "app_paths_unavailable" when HOME is unset, empty or relative.
foundation::Result<UserFolders> resolve_user_folders(const Environment& environment);

// Resolves every folder; creates nothing.
// Isolated (kIsolatedDataRootVariable set and non-empty; made absolute against the current folder):
// every path lies inside that root: data_root is the root itself, then <root>/cache, <root>/logs,
// <root>/keychain, <root>/runtime, <root>/downloads and <root>/tmp. HOME is not needed.
// Otherwise, with <id> the bundle identifier: data_root = $XDG_DATA_HOME/<id>, cache_root =
// $XDG_CACHE_HOME/<id>, log_dir = $XDG_STATE_HOME/<id>/logs, keychain_dir =
// $XDG_DATA_HOME/vask-keychain, runtime_dir = $XDG_RUNTIME_DIR/<id> (else <cache_root>/runtime),
// downloads_dir = XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (else $HOME/Downloads),
// temp_dir = $TMPDIR (else /tmp); session_bus as its comment says. An XDG variable that is unset, empty or relative falls back to
// its default under $HOME (.local/share, .cache, .local/state, .config).
// Error "app_paths_unavailable" when a path needs HOME and HOME is unset, empty or relative.
foundation::Result<AppPaths> resolve_app_paths(const Environment& environment);

// Creates the folders the application writes to, each private (0700): data_root, cache_root,
// log_dir, keychain_dir and runtime_dir. Downloads and the temporary folder belong to the user
// and are left alone. Error "directory_create_failed" as ensure_private_directory reports it.
foundation::Status ensure_app_directories(const AppPaths& paths);

}  // namespace vask::platform
