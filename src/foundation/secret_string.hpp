// A secret (API key, token, passphrase) held in memory only as long as its owner lives: the bytes are
// wiped when the value is destroyed, assigned over or moved from, compared in constant time, and
// never printed. Reading the bytes is explicit (reveal), and so is copying (clone): there is no
// copy constructor, so a secret cannot be duplicated by accident.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vask::foundation {

class SecretString {
 public:
  SecretString() = default;
  // Copies `bytes`; the caller remains responsible for its own copy.
  explicit SecretString(std::string_view bytes);
  // Takes the text and wipes the string it came from (its whole capacity), leaving it empty.
  explicit SecretString(std::string&& bytes);
  // Avoids the ambiguity between the two above for literals (tests, fixed fixtures).
  explicit SecretString(const char* bytes) : SecretString(std::string_view(bytes)) {}

  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  // Moving hands the bytes over without copying them; the source is left empty.
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(SecretString&& other) noexcept;
  ~SecretString();

  // An independent copy, wiped on its own.
  SecretString clone() const;

  // The secret bytes, valid until this value is changed or destroyed.
  std::string_view reveal() const { return {bytes_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Constant time in the content; the length is not hidden.
  friend bool operator==(const SecretString& left, const SecretString& right);

 private:
  void wipe() noexcept;

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// Prints "[redacted]", never the bytes.
std::ostream& operator<<(std::ostream& out, const SecretString& secret);

}  // namespace vask::foundation

// fmt::format("{}", secret) also yields "[redacted]".
template <>
struct fmt::formatter<vask::foundation::SecretString> : fmt::formatter<std::string_view> {
  auto format(const vask::foundation::SecretString&, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format("[redacted]", context);
  }
};
