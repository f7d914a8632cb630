#include "data/store/sql/database_key.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <unicode/ustring.h>

#include <array>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "data/store/sql/store_errors.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"
#include "platform/app_identity.hpp"

namespace vask::data::store {

namespace {

constexpr std::string_view kKeySaltLabel = "vask-zelk2.data-store.key.v1";
constexpr std::string_view kBuildOperatingSystem = "linux";
#if defined(__x86_64__)
constexpr std::string_view kBuildArchitecture = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kBuildArchitecture = "aarch64";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::string_view kBuildArchitecture = "riscv64";
#else
#error "name this CPU architecture for the database key salt"
#endif

constexpr std::size_t kDerivedKeyBytes = 32;
constexpr std::size_t kSecretBytes = 32;

// `bytes` as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  if (foundation::is_valid_utf8(bytes)) return std::string(bytes);
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  const auto length = static_cast<int32_t>(bytes.size());
  u_strFromUTF8WithSub(nullptr, 0, &units, bytes.data(), length, 0xFFFD, nullptr, &status);
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), units, nullptr, bytes.data(), length, 0xFFFD, nullptr, &status);
  int32_t size = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &size, wide.data(), units, &status);
  std::string text(static_cast<std::size_t>(size), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(text.data(), size, nullptr, wide.data(), units, &status);
  return text;
}

}  // namespace

std::string database_key_service() {
  return std::string(platform::kBundleIdentifier) + ".credentials";
}

std::string database_key_salt() {
  return fmt::format("{}:{}:{}", kKeySaltLabel, kBuildOperatingSystem, kBuildArchitecture);
}

std::string migrated_key_account(const std::filesystem::path& data_dir) {
  return std::string(kMigratedKeyAccountPrefix) +
         foundation::sha256_hex(utf8_lossy(data_dir.native()));
}

bool is_hex_key_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::expected<foundation::SecretString, NativeDataError> derive_database_key_with_parameters(
    const foundation::SecretString& secret, std::uint32_t memory_kib, std::uint32_t passes) {
  const std::string salt = database_key_salt();
  std::array<unsigned char, kDerivedKeyBytes> output{};
  const std::string_view password = secret.reveal();
  const int result = argon2id_hash_raw(passes, memory_kib, 1, password.data(), password.size(),
                                       salt.data(), salt.size(), output.data(), output.size());
  if (result != ARGON2_OK) {
    OPENSSL_cleanse(output.data(), output.size());
    return std::unexpected(NativeDataError::storage(argon2_error_message(result)));
  }
  std::string key = foundation::lower_hex(std::span<const unsigned char>(output.data(), output.size()));
  OPENSSL_cleanse(output.data(), output.size());
  return foundation::SecretString(std::move(key));
}

std::expected<foundation::SecretString, NativeDataError> generate_database_secret() {
  std::array<unsigned char, kSecretBytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return std::unexpected(NativeDataError::storage("the random source failed"));
  }
  std::string text = foundation::lower_hex(std::span<const unsigned char>(bytes.data(), bytes.size()));
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return foundation::SecretString(std::move(text));
}

std::expected<std::optional<Connection>, NativeDataError> verify_existing_database_key(
    const std::filesystem::path& data_dir, const foundation::SecretString& candidate) {
  const std::filesystem::path file = data_dir / kDatabaseFileName;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(file, ignored)) return std::nullopt;

  std::expected<Connection, NativeDataError> connection =
      open_keyed_connection(file, candidate, MissingFile::fail);
  if (!connection) return std::unexpected(std::move(connection.error()));
  if (SqlStatus read = read_schema_table(*connection); !read) {
    if ((read.error().result_code & 0xff) == SQLITE_NOTADB) {
      return std::unexpected(
          NativeDataError::make(kDataLegacyKeyMismatch, kLegacyKeyMismatchDiagnostic));
    }
    return std::unexpected(read.error().storage());
  }
  return std::move(*connection);
}

}  // namespace vask::data::store
