#include "data/store/sql/key_resolution.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/store/data_store.hpp"
#include "data/store/internal/store_connection.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/database_key.hpp"
#include "data/store/sql/store_errors.hpp"
#include "data/store/store_fixture.hpp"

namespace vask::data::store {
namespace {

using store_test::execute_or_fail;
using store_test::StoreRoot;

const std::string kLegacyKey = "5a1e" + std::string(60, 'c');

// A data root from an installation that kept its passphrase in a plain key file.
struct LegacyRoot : StoreRoot {
  std::filesystem::path vault() const { return data_dir() / kLegacyKeyFolderName; }
  std::filesystem::path key_file() const { return vault() / kLegacyKeyFileName; }
  std::string migrated_account() const { return migrated_key_account(data_dir()); }
  std::string* migrated_item() {
    auto item = keychain->items.find({database_key_service(), migrated_account()});
    return item == keychain->items.end() ? nullptr : &item->second;
  }

  // A database keyed with `passphrase`, holding one table.
  void create_database(const std::string& passphrase) {
    std::filesystem::create_directories(data_dir());
    auto connection = open_keyed_connection(database_file(), foundation::SecretString(passphrase));
    ASSERT_TRUE(connection);
    execute_or_fail(*connection, "CREATE TABLE legacy_marker(x)");
  }

  void write_key_file(const std::string& text) {
    std::filesystem::create_directories(vault());
    std::ofstream(key_file(), std::ios::binary | std::ios::trunc) << text;
  }

  std::expected<foundation::SecretString, NativeDataError> resolve() {
    auto resolved = resolve_native_database_key(data_dir(), keychain.get());
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return std::move(resolved->key);
  }
};

TEST(LegacyKeyMigration, MovesTheKeyIntoTheKeychainAndRemovesTheFile) {
  struct Case {
    const char* name;
    std::string text;
    bool already_migrated;
  };
  const std::string upper = "5A1E" + std::string(60, 'C');
  for (const Case& c :
       {Case{"lower case", kLegacyKey, false}, Case{"upper case kept", upper, false},
        Case{"same value already migrated", kLegacyKey, true}}) {
    SCOPED_TRACE(c.name);
    LegacyRoot root;
    root.create_database(c.text);
    root.write_key_file(c.text);
    if (c.already_migrated)
      root.keychain->items[{database_key_service(), root.migrated_account()}] = c.text;

    auto key = root.resolve();
    ASSERT_TRUE(key) << key.error().text();
    EXPECT_EQ(key->reveal(), c.text);
    ASSERT_NE(root.migrated_item(), nullptr);
    EXPECT_EQ(*root.migrated_item(), c.text);
    EXPECT_EQ(root.keychain->writes, c.already_migrated ? 0 : 1);
    EXPECT_FALSE(std::filesystem::exists(root.key_file()));
    EXPECT_TRUE(std::filesystem::exists(root.vault()));
  }
}

TEST(LegacyKeyMigration, TheMigratedStoreOpensAgainWithoutTheFile) {
  LegacyRoot root;
  root.create_database(kLegacyKey);
  root.write_key_file(kLegacyKey);

  ASSERT_TRUE(root.open());
  EXPECT_FALSE(std::filesystem::exists(root.key_file()));
  auto reopened = root.open();
  ASSERT_TRUE(reopened) << reopened.error().text();
  auto connection = open_store_connection(*reopened);
  ASSERT_TRUE(connection);
  EXPECT_TRUE(connection->prepare("SELECT x FROM legacy_marker"));
  EXPECT_EQ(root.keychain->items.size(), 1u) << "no database secret is made";
}

TEST(LegacyKeyMigration, RefusedFilesStayInPlace) {
  struct Case {
    const char* name;
    std::function<void(LegacyRoot&)> arrange;
    std::string_view code;
    std::string_view diagnostic;
  };
  const std::vector<Case> cases = {
      {"63 bytes", [](LegacyRoot& root) { root.write_key_file(kLegacyKey.substr(1)); },
       kDataLegacyKeyInvalid, kLegacyKeyInvalidDiagnostic},
      {"65 bytes", [](LegacyRoot& root) { root.write_key_file(kLegacyKey + "c"); },
       kDataLegacyKeyInvalid, kLegacyKeyInvalidDiagnostic},
      {"a letter that is no hex digit",
       [](LegacyRoot& root) { root.write_key_file(kLegacyKey.substr(1) + "g"); },
       kDataLegacyKeyInvalid, kLegacyKeyInvalidDiagnostic},
      {"file is a symbolic link",
       [](LegacyRoot& root) {
         root.write_key_file(kLegacyKey);
         std::filesystem::rename(root.key_file(), root.vault() / "real-key");
         std::filesystem::create_symlink("real-key", root.key_file());
       },
       kDataLegacyKeyInvalid, kLegacyKeyInvalidDiagnostic},
      {"folder is a symbolic link",
       [](LegacyRoot& root) {
         root.write_key_file(kLegacyKey);
         std::filesystem::rename(root.vault(), root.data_dir() / "real-vault");
         std::filesystem::create_directory_symlink("real-vault", root.vault());
       },
       kDataLegacyKeyInvalid, kLegacyKeyDirectoryInvalidDiagnostic},
      {"key does not open the database",
       [](LegacyRoot& root) { root.write_key_file(std::string(64, 'e')); }, kDataLegacyKeyMismatch,
       kLegacyKeyMismatchDiagnostic},
      {"another value already migrated",
       [](LegacyRoot& root) {
         root.write_key_file(kLegacyKey);
         root.keychain->items[{database_key_service(), root.migrated_account()}] =
             std::string(64, 'd');
       },
       "keychain_migration_conflict",
       "existing Keychain value differs; original software vault was preserved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LegacyRoot root;
    root.create_database(kLegacyKey);
    c.arrange(root);
    const std::string file_text = root.file_bytes(root.key_file());
    const std::string database_digest = root.file_digest(root.database_file());
    const auto items_before = root.keychain->items;

    auto key = root.resolve();
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().code, c.code);
    EXPECT_EQ(key.error().diagnostic, c.diagnostic);
    EXPECT_EQ(root.file_bytes(root.key_file()), file_text);
    EXPECT_EQ(root.file_digest(root.database_file()), database_digest);
    EXPECT_EQ(root.keychain->items, items_before);
  }
}

TEST(KeyResolution, MigratedValueThatIsNoKeyIsRefused) {
  LegacyRoot root;
  root.keychain->items[{database_key_service(), root.migrated_account()}] = "short";
  auto key = root.resolve();
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().code, kDataKeyUnavailable);
  EXPECT_EQ(key.error().diagnostic, kCredentialMalformedDiagnostic);
}

TEST(KeyResolution, DataDirectoriesShareTheSecretButNotTheMigratedAccount) {
  StoreRoot first;
  StoreRoot second;
  second.keychain = first.keychain;
  auto first_store = first.open();
  auto second_store = second.open();
  ASSERT_TRUE(first_store) << first_store.error().text();
  ASSERT_TRUE(second_store) << second_store.error().text();
  EXPECT_EQ(first.keychain->writes, 1);
  EXPECT_NE(migrated_key_account(first.data_dir()), migrated_key_account(second.data_dir()));
}

}  // namespace
}  // namespace vask::data::store
