// The Keychain: secrets kept by the system for this user, each item named by a service and an
// account. Failures keep the kinds and status numbers of the macOS Keychain so that stored texts
// and callers stay the same on every platform. Here the items live in a private file store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/secret_string.hpp"
#include "platform/paths.hpp"

namespace vask::platform {

// Status numbers of the macOS Security framework that callers may meet.
inline constexpr std::int32_t kErrSecDuplicateItem = -25299;
inline constexpr std::int32_t kErrSecItemNotFound = -25300;

// The largest secret an item holds.
inline constexpr std::size_t kMaxKeychainSecretBytes = 64 * 1024;

enum class KeychainErrorKind : std::uint8_t {
  os_status,         // the backend reported a status number
  not_found,         // no item under (service, account)
  encoding_invalid,  // the stored value is not UTF-8 text
  ambiguous,         // several items match
  backend_failed,    // every other failure (I/O, backend missing)
};

struct KeychainError {
  KeychainErrorKind kind = KeychainErrorKind::backend_failed;
  std::optional<std::int32_t> status;  // set only for os_status

  // kErrSecItemNotFound becomes not_found; every other number stays an os_status.
  static KeychainError from_status(std::int32_t status);
  static KeychainError not_found() { return {KeychainErrorKind::not_found, std::nullopt}; }
  static KeychainError encoding_invalid() {
    return {KeychainErrorKind::encoding_invalid, std::nullopt};
  }
  static KeychainError ambiguous() { return {KeychainErrorKind::ambiguous, std::nullopt}; }
  static KeychainError backend_failed() {
    return {KeychainErrorKind::backend_failed, std::nullopt};
  }

  bool is_not_found() const { return kind == KeychainErrorKind::not_found; }
  // The refusal of a create-only add: the item already exists.
  bool is_duplicate_item() const {
    return kind == KeychainErrorKind::os_status && status == kErrSecDuplicateItem;
  }

  friend bool operator==(const KeychainError&, const KeychainError&) = default;
};

template <class T>
using KeychainResult = std::expected<T, KeychainError>;

// One user's Keychain. Implementations are safe to call from several threads at once; a call may
// block while the backend asks the user to unlock it. Service and account are arbitrary texts;
// values are UTF-8 text of at most kMaxKeychainSecretBytes.
class Keychain {
 public:
  virtual ~Keychain() = default;

  // The item's value; not_found when there is no item, never for any other failure.
  virtual KeychainResult<foundation::SecretString> get(std::string_view service,
                                                       std::string_view account) = 0;

  // Creates the item. Create-only: when an item exists, even with the same value, fails with
  // os_status kErrSecDuplicateItem and leaves it unchanged; of two concurrent adds (in this or
  // another process) exactly one succeeds. A value that is not UTF-8 is encoding_invalid.
  virtual KeychainResult<void> add(std::string_view service, std::string_view account,
                                   const foundation::SecretString& value) = 0;

  // Creates the item or replaces its value. A value that is not UTF-8 is encoding_invalid.
  virtual KeychainResult<void> set(std::string_view service, std::string_view account,
                                   const foundation::SecretString& value) = 0;

  // Deletes the item; a missing item is success.
  virtual KeychainResult<void> remove(std::string_view service, std::string_view account) = 0;

  // Whether the item exists, without reading its value.
  virtual KeychainResult<bool> exists(std::string_view service, std::string_view account) = 0;
};

// The private file store in `folder`: the folder is created (0700) if missing; each item is one
// 0600 file named by a digest of (service, account), written atomically.
// Error "keychain_backend_unavailable" when the folder cannot be made.
foundation::Result<std::shared_ptr<Keychain>> open_keychain_file_store(
    const std::filesystem::path& folder);

// The file in the data root that records which backend holds this data root's secrets.
inline constexpr std::string_view kKeychainBackendFileName = "keychain-backend";

// The user's Secret Service (libsecret) on the session bus. Items carry the attributes "service"
// and "account" and live in the default collection. Opening unlocks nothing: get, set, add and
// remove unlock what they need when it is locked, through the service's own prompt, and fail
// with backend_failed (that call only) when the user dismisses it; exists needs no unlocking.
// Create-only adds are exclusive within this process only: the Secret Service has no atomic
// create-if-absent across processes.
// Error "keychain_backend_unavailable" when no Secret Service answers or it has no default
// collection; a locked one is opened.
foundation::Result<std::shared_ptr<Keychain>> open_keychain_secret_service();

// The Keychain of the application with these paths. The backend chosen the first time is written
// to <data_root>/keychain-backend and kept on every later start, so secrets never seem to vanish
// because another backend was picked: "secret-service" when paths.session_bus is set and a
// Secret Service answers (its keyring locked or not), else "file" (the file store in paths.keychain_dir). Creates data_root
// and, for the file store, keychain_dir (0700) as needed.
// Error "keychain_backend_unavailable" when the recorded backend is one this build cannot use, the
// record cannot be read or written, or the store cannot be opened.
foundation::Result<std::shared_ptr<Keychain>> open_keychain(const AppPaths& paths);

}  // namespace vask::platform
