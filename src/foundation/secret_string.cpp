#include "foundation/secret_string.hpp"

#include <cstring>
#include <utility>

#include <openssl/crypto.h>

namespace vask::foundation {

SecretString::SecretString(std::string_view bytes) : size_(bytes.size()) {
  if (size_ == 0) return;
  bytes_ = std::make_unique_for_overwrite<char[]>(size_);
  std::memcpy(bytes_.get(), bytes.data(), size_);
}

SecretString::SecretString(std::string&& bytes) : SecretString(std::string_view(bytes)) {
  // Growing to the capacity overwrites the spare bytes too, so nothing of the old text remains.
  bytes.resize(bytes.capacity());
  OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

SecretString::SecretString(SecretString&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SecretString::~SecretString() { wipe(); }

SecretString SecretString::clone() const { return SecretString(reveal()); }

void SecretString::wipe() noexcept {
  if (bytes_) OPENSSL_cleanse(bytes_.get(), size_);
  bytes_.reset();
  size_ = 0;
}

bool operator==(const SecretString& left, const SecretString& right) {
  if (left.size_ != right.size_) return false;
  if (left.size_ == 0) return true;
  return CRYPTO_memcmp(left.bytes_.get(), right.bytes_.get(), left.size_) == 0;
}

std::ostream& operator<<(std::ostream& out, const SecretString&) { return out << "[redacted]"; }

}  // namespace vask::foundation
