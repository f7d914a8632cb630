#include "platform/keychain_migration.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/fake_keychain.hpp"
#include "support/temp_dir.hpp"

namespace vask::keychain_migration {
namespace {

using foundation::SecretString;
using platform::KeychainError;
using test_support::FakeKeychain;

TEST(KeychainErrorDetail, NamesEachFailureKind) {
  const std::vector<std::pair<KeychainError, std::string>> cases = {
      {KeychainError::from_status(platform::kErrSecDuplicateItem),
       "macOS Keychain OSStatus -25299"},
      {KeychainError::from_status(-128), "macOS Keychain OSStatus -128"},
      {KeychainError::from_status(platform::kErrSecItemNotFound), "macOS Keychain item not found"},
      {KeychainError::not_found(), "macOS Keychain item not found"},
      {KeychainError::encoding_invalid(), "macOS Keychain value encoding invalid"},
      {KeychainError::ambiguous(), "macOS Keychain item ambiguous"},
      {KeychainError::backend_failed(), "macOS Keychain backend operation failed"},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(error_detail(error), expected);
}

struct ImportCase {
  std::string name;
  std::function<void(FakeKeychain&)> arrange;
  std::optional<foundation::Error> expected_error;
  std::optional<std::string> expected_stored;
  int expected_writes;
};

TEST(ImportValue, MakesTheItemHoldTheValueOrPreservesEverything) {
  const std::string service = "svc";
  const std::string account = "migrated";
  const FakeKeychain::Key item{service, account};
  const std::vector<ImportCase> cases = {
      {"same value already stored",
       [&](FakeKeychain& k) { k.items[item] = "legacy-secret"; },
       std::nullopt, "legacy-secret", 0},
      {"different value stored",
       [&](FakeKeychain& k) { k.items[item] = "other-secret"; },
       foundation::Error{"keychain_migration_conflict",
                         "existing Keychain value differs; original software vault was preserved"},
       "other-secret", 0},
      {"missing item is written and verified", [](FakeKeychain&) {}, std::nullopt,
       "legacy-secret", 1},
      {"read back differs",
       [](FakeKeychain& k) { k.stored_instead = "mangled"; },
       foundation::Error{"keychain_migration_verification_failed",
                         "Keychain readback did not match; original software vault was preserved"},
       "mangled", 1},
      {"first read fails",
       [&](FakeKeychain& k) { k.get_failures[account] = KeychainError::ambiguous(); },
       foundation::Error{"keychain_migration_failed", "macOS Keychain item ambiguous"},
       std::nullopt, 0},
      {"write fails",
       [&](FakeKeychain& k) {
         k.write_failures[account] = KeychainError::from_status(platform::kErrSecDuplicateItem);
       },
       foundation::Error{"keychain_migration_failed", "macOS Keychain OSStatus -25299"},
       std::nullopt, 0},
      {"read back fails",
       [](FakeKeychain& k) { k.fail_get_after_add = true; },
       foundation::Error{"keychain_migration_failed", "macOS Keychain backend operation failed"},
       "legacy-secret", 1},
  };
  for (const ImportCase& test : cases) {
    SCOPED_TRACE(test.name);
    FakeKeychain keychain;
    test.arrange(keychain);
    foundation::Status imported =
        import_value(keychain, service, account, SecretString("legacy-secret"));
    if (test.expected_error) {
      ASSERT_FALSE(imported.has_value());
      EXPECT_EQ(imported.error(), *test.expected_error);
    } else {
      EXPECT_TRUE(imported.has_value()) << imported.error().message;
    }
    auto stored = keychain.items.find(item);
    std::optional<std::string> stored_value;
    if (stored != keychain.items.end()) stored_value = stored->second;
    EXPECT_EQ(stored_value, test.expected_stored);
    EXPECT_EQ(keychain.writes, test.expected_writes);
    EXPECT_EQ(keychain.removes, 0);
  }
}

TEST(ImportValue, RepeatsSafelyOnTheFileStore) {
  test_support::TempDir temp;
  std::shared_ptr<platform::Keychain> keychain = *platform::open_keychain_file_store(temp.path());
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_TRUE(import_value(*keychain, "svc", "acct", SecretString("passphrase")).has_value());
  }
  EXPECT_EQ(import_value(*keychain, "svc", "acct", SecretString("another")).error().code,
            "keychain_migration_conflict");
  EXPECT_EQ(keychain->get("svc", "acct")->reveal(), "passphrase");
}

}  // namespace
}  // namespace vask::keychain_migration
