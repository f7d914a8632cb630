// The private file store behind the Keychain interface: one 0600 file per item in a 0700 folder.
// File names are digests, so no service or account text ever becomes part of a path.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/digest.hpp"
#include "foundation/private_files.hpp"
#include "foundation/unicode_text.hpp"
#include "platform/keychain.hpp"

namespace vask::platform {

namespace {

namespace fs = std::filesystem;
using foundation::SecretString;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes a finished link, rename or unlink in `folder` durable.
bool sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

KeychainResult<void> check_value(const SecretString& value) {
  if (!foundation::is_valid_utf8(value.reveal())) {
    return std::unexpected(KeychainError::encoding_invalid());
  }
  if (value.size() > kMaxKeychainSecretBytes) {
    return std::unexpected(KeychainError::backend_failed());
  }
  return {};
}

class KeychainFileStore final : public Keychain {
 public:
  explicit KeychainFileStore(fs::path folder) : folder_(std::move(folder)) {}

  KeychainResult<SecretString> get(std::string_view service, std::string_view account) override {
    foundation::Result<std::string> text =
        foundation::read_file_bounded(item_path(service, account), kMaxKeychainSecretBytes);
    if (!text) {
      if (text.error().code == foundation::kFileNotFound) {
        return std::unexpected(KeychainError::not_found());
      }
      return std::unexpected(KeychainError::backend_failed());
    }
    SecretString value(std::move(*text));
    if (!foundation::is_valid_utf8(value.reveal())) {
      return std::unexpected(KeychainError::encoding_invalid());
    }
    return value;
  }

  // The value goes to a private temporary file first; link() then publishes it under the item's
  // name only if that name is free, which is atomic across processes.
  KeychainResult<void> add(std::string_view service, std::string_view account,
                           const SecretString& value) override {
    if (KeychainResult<void> checked = check_value(value); !checked) return checked;
    std::string temporary = (folder_ / ".add-XXXXXX").string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(KeychainError::backend_failed());
    bool written = write_all(fd, value.reveal()) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
      ::unlink(temporary.c_str());
      return std::unexpected(KeychainError::backend_failed());
    }
    fs::path item = item_path(service, account);
    int linked = ::link(temporary.c_str(), item.c_str());
    int link_errno = errno;
    ::unlink(temporary.c_str());
    if (linked != 0) {
      if (link_errno == EEXIST) {
        return std::unexpected(KeychainError::from_status(kErrSecDuplicateItem));
      }
      return std::unexpected(KeychainError::backend_failed());
    }
    if (!sync_folder(folder_)) return std::unexpected(KeychainError::backend_failed());
    return {};
  }

  KeychainResult<void> set(std::string_view service, std::string_view account,
                           const SecretString& value) override {
    if (KeychainResult<void> checked = check_value(value); !checked) return checked;
    if (!foundation::write_file_atomically(item_path(service, account), value.reveal())) {
      return std::unexpected(KeychainError::backend_failed());
    }
    return {};
  }

  KeychainResult<void> remove(std::string_view service, std::string_view account) override {
    if (::unlink(item_path(service, account).c_str()) != 0) {
      if (errno == ENOENT) return {};
      return std::unexpected(KeychainError::backend_failed());
    }
    if (!sync_folder(folder_)) return std::unexpected(KeychainError::backend_failed());
    return {};
  }

  KeychainResult<bool> exists(std::string_view service, std::string_view account) override {
    struct stat status {};
    if (::lstat(item_path(service, account).c_str(), &status) != 0) {
      if (errno == ENOENT) return false;
      return std::unexpected(KeychainError::backend_failed());
    }
    return true;
  }

 private:
  // The service's length goes first so that no two (service, account) pairs share a name.
  fs::path item_path(std::string_view service, std::string_view account) const {
    std::string name = "vask-keychain-item-v1\n" + std::to_string(service.size()) + ":";
    name.append(service);
    name.append(account);
    return folder_ / (foundation::sha256_hex(name) + ".item");
  }

  fs::path folder_;
};

}  // namespace

foundation::Result<std::shared_ptr<Keychain>> open_keychain_file_store(const fs::path& folder) {
  if (!foundation::ensure_private_directory(folder)) {
    return foundation::fail("keychain_backend_unavailable",
                            "the Keychain file store folder could not be created");
  }
  return std::make_shared<KeychainFileStore>(folder);
}

}  // namespace vask::platform
