#include "data/store/data_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/store/internal/store_connection.hpp"
#include "data/store/sql/database_key.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/store/sql/schema.hpp"
#include "data/store/sql/store_errors.hpp"
#include "foundation/child_process.hpp"
#include "store_fixture.hpp"

namespace vask::data::store {
namespace {

using store_test::execute_or_fail;
using store_test::StoreRoot;

constexpr const char* kSecretTitle = "Quarterly plan for Zanzibar-7731";

mode_t permission_bits(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// What an unkeyed SQLite connection reports when it reads the schema of `file`.
std::string unkeyed_read_error(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const int result =
      sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  std::string message = result == SQLITE_OK ? "readable" : sqlite3_errmsg(db);
  sqlite3_close(db);
  return message;
}

// Writes an untitled chat and one titled `title`.
void write_chats(const DataStore& store, const char* title) {
  auto connection = open_store_connection(store);
  ASSERT_TRUE(connection) << connection.error().text();
  auto insert = connection->prepare(
      "INSERT INTO chat_sessions(session_id,title_source,title,created_at_ms,updated_at_ms) "
      "VALUES(?1,?2,?3,1,1)");
  ASSERT_TRUE(insert) << insert.error().message;
  ASSERT_TRUE(insert->bind_all("chat_titled", "user", title));
  ASSERT_TRUE(insert->execute());
}

std::vector<std::string> chat_titles(const DataStore& store) {
  auto connection = open_store_connection(store);
  if (!connection) return {"connection failed: " + connection.error().text()};
  auto select = connection->prepare("SELECT title FROM chat_sessions ORDER BY session_id");
  if (!select) return {"prepare failed"};
  auto titles = read_rows(*select, [](const Statement& row) { return row.column_text(0); });
  return titles ? *titles : std::vector<std::string>{"read failed"};
}

TEST(Opening, FirstOpeningCreatesAPrivateEncryptedDatabase) {
  StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store) << store.error().text();
  write_chats(*store, kSecretTitle);

  EXPECT_TRUE(is_hex_key_text(root.secret_item()));
  const std::string bytes = root.file_bytes(root.database_file());
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_NE(bytes.substr(0, 15), "SQLite format 3");
  EXPECT_EQ(bytes.find(kSecretTitle), std::string::npos);
  EXPECT_EQ(unkeyed_read_error(root.database_file()), "file is not a database");
  EXPECT_EQ(permission_bits(root.database_file()), 0600u);
  EXPECT_EQ(permission_bits(root.data_dir()), 0700u);
}

TEST(Opening, DebianSqliteCannotReadTheFile) {
  StoreRoot root;
  if (!std::filesystem::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no /usr/bin/sqlite3";
  ASSERT_TRUE(root.open());
  foundation::ChildProcessOptions options;
  options.command.program = "/usr/bin/sqlite3";
  options.command.arguments = {root.database_file().string(),
                               "SELECT count(*) FROM sqlite_master;"};
  options.time_limit = std::chrono::seconds(20);
  auto outcome = foundation::run_child_process(options);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_FALSE(outcome->status.succeeded());
  EXPECT_NE(outcome->standard_error.find("file is not a database"), std::string::npos)
      << outcome->standard_error;
}

TEST(Opening, LaterOpeningReadsWhatTheFirstWrote) {
  StoreRoot root;
  {
    auto first = root.open();
    ASSERT_TRUE(first) << first.error().text();
    write_chats(*first, kSecretTitle);
  }
  const std::string secret = root.secret_item();
  auto second = root.open();
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(chat_titles(*second), std::vector<std::string>{kSecretTitle});
  EXPECT_EQ(root.secret_item(), secret);
  EXPECT_EQ(root.keychain->writes, 1);
}

TEST(Opening, MissingOrForeignKeyLeavesTheFileByteForByte) {
  struct Case {
    const char* name;
    std::function<void(StoreRoot&)> change_keychain;
    std::string_view code;
    std::string_view diagnostic;
  };
  const std::vector<Case> cases = {
      {"secret removed", [](StoreRoot& fixture) { fixture.keychain->items.clear(); },
       kDataKeychainKeyMissing, kKeyMissingDiagnostic},
      {"secret replaced by another",
       [](StoreRoot& fixture) { fixture.secret_item() = std::string(64, 'a'); },
       kDataKeyUnavailable, kCredentialDoesNotUnlockDiagnostic},
      {"secret replaced by text that is no key",
       [](StoreRoot& fixture) { fixture.secret_item() = "x'00'; PRAGMA key='"; },
       kDataKeyUnavailable, kCredentialMalformedDiagnostic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRoot fixture;
    ASSERT_TRUE(fixture.open());
    c.change_keychain(fixture);
    const auto items_before = fixture.keychain->items;
    const std::string digest_before = fixture.file_digest(fixture.database_file());

    auto reopened = fixture.open();
    ASSERT_FALSE(reopened);
    EXPECT_EQ(reopened.error().code, c.code);
    EXPECT_EQ(reopened.error().diagnostic, c.diagnostic);
    EXPECT_EQ(fixture.file_digest(fixture.database_file()), digest_before);
    EXPECT_EQ(fixture.keychain->items, items_before);
  }
}

TEST(Opening, DatabaseKeyedWithTheLegacyParametersOpensWithoutRekeying) {
  StoreRoot root;
  const foundation::SecretString secret(std::string(64, '7'));
  root.secret_item() = std::string(secret.reveal());
  auto legacy = derive_database_key_with_parameters(secret, kLegacyKeyParameters.memory_kib,
                                                    kLegacyKeyParameters.passes);
  ASSERT_TRUE(legacy);
  std::filesystem::create_directories(root.data_dir());
  {
    auto connection = open_keyed_connection(root.database_file(), *legacy);
    ASSERT_TRUE(connection);
    execute_or_fail(*connection, "CREATE TABLE legacy_marker(x INTEGER)");
  }

  auto store = root.open();
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_TRUE(verify_existing_database_key(root.data_dir(), *legacy));
  auto connection = open_store_connection(*store);
  ASSERT_TRUE(connection) << connection.error().text();
  EXPECT_TRUE(connection->prepare("SELECT x FROM legacy_marker"));
}

// Each keyed connection pays the database's passphrase stretching: the connection that proves
// the key opens an existing file is the one the opening and the first store call go on to use.
TEST(Opening, KeysOneConnectionForAKeyThatOpensTheFile) {
  struct Case {
    const char* name;
    std::function<void(StoreRoot&)> arrange;
    std::uint64_t keyed;
  };
  const std::vector<Case> cases = {
      {"new database", [](StoreRoot&) {}, 1},
      {"existing database", [](StoreRoot& root) { ASSERT_TRUE(root.open()); }, 1},
      {"existing database with a migrated passphrase, used unchecked",
       [](StoreRoot& root) {
         const std::string passphrase(64, 'c');
         root.keychain->items[{database_key_service(), migrated_key_account(root.data_dir())}] =
             passphrase;
         std::filesystem::create_directories(root.data_dir());
         auto connection =
             open_keyed_connection(root.database_file(), foundation::SecretString(passphrase));
         ASSERT_TRUE(connection);
         execute_or_fail(*connection, "CREATE TABLE marker(x)");
       },
       1},
      {"existing database keyed with the legacy parameters (one refused connection)",
       [](StoreRoot& root) {
         const foundation::SecretString secret(std::string(64, '7'));
         root.secret_item() = std::string(secret.reveal());
         auto legacy = derive_database_key_with_parameters(
             secret, kLegacyKeyParameters.memory_kib, kLegacyKeyParameters.passes);
         ASSERT_TRUE(legacy);
         std::filesystem::create_directories(root.data_dir());
         auto connection = open_keyed_connection(root.database_file(), *legacy);
         ASSERT_TRUE(connection);
         execute_or_fail(*connection, "CREATE TABLE marker(x)");
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRoot root;
    c.arrange(root);
    const std::uint64_t before = keyed_connections_opened();
    auto store = root.open();
    ASSERT_TRUE(store) << store.error().text();
    write_chats(*store, kSecretTitle);
    EXPECT_EQ(keyed_connections_opened() - before, c.keyed);
  }
}

TEST(Opening, KeychainFailuresAreReportedWithTheirCodes) {
  using platform::KeychainError;
  const std::string secret_account(kDatabaseSecretAccount);
  struct Case {
    const char* name;
    std::function<void(test_support::FakeKeychain&)> arrange;
    std::string_view code;
    std::string diagnostic;
  };
  const std::vector<Case> cases = {
      {"secret unreadable",
       [&](auto& keychain) {
         keychain.get_failures[secret_account] = KeychainError::from_status(-25293);
       },
       kDataKeychainReadFailed, "macOS Keychain OSStatus -25293"},
      {"secret cannot be stored",
       [&](auto& keychain) {
         keychain.write_failures[secret_account] = KeychainError::backend_failed();
       },
       kDataKeychainWriteFailed, "macOS Keychain backend operation failed"},
      {"stored secret cannot be read back",
       [](auto& keychain) { keychain.fail_get_after_add = true; }, kDataKeychainPostconditionFailed,
       "macOS Keychain backend operation failed"},
      {"stored secret reads back different",
       [](auto& keychain) { keychain.stored_instead = std::string(64, 'b'); },
       kDataKeychainPostconditionFailed, std::string(kSecretMismatchDiagnostic)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRoot fixture;
    c.arrange(*fixture.keychain);
    auto store = fixture.open();
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().code, c.code);
    EXPECT_EQ(store.error().diagnostic, c.diagnostic);
    EXPECT_FALSE(std::filesystem::exists(fixture.data_dir()));
  }
}

TEST(Opening, WithoutAKeychainNothingIsCreated) {
  StoreRoot root;
  auto store = DataStore::open_with_logger(root.data_dir(), nullptr, nullptr);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().code, kDataKeychainUnavailable);
  EXPECT_FALSE(std::filesystem::exists(root.data_dir()));
}

TEST(Opening, PlaintextDatabaseInPlaceIsRefused) {
  struct Case {
    const char* name;
    bool secret_stored;
    std::string_view code;
  };
  for (const Case& c : {Case{"no Keychain item", false, kDataKeychainKeyMissing},
                        Case{"a stored secret", true, kDataKeyUnavailable}}) {
    SCOPED_TRACE(c.name);
    StoreRoot fixture;
    std::filesystem::create_directories(fixture.data_dir());
    sqlite3* db = nullptr;
    sqlite3_open(fixture.database_file().c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE plain(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (c.secret_stored) fixture.secret_item() = std::string(64, 'c');
    const std::string digest_before = fixture.file_digest(fixture.database_file());

    auto store = fixture.open();
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().code, c.code);
    EXPECT_EQ(fixture.file_digest(fixture.database_file()), digest_before);
  }
}

TEST(Opening, AnotherSchemaBaselineIsRefusedUntouched) {
  StoreRoot root;
  {
    auto store = root.open();
    ASSERT_TRUE(store);
    auto connection = open_store_connection(*store);
    ASSERT_TRUE(connection);
    execute_or_fail(*connection, "UPDATE zelk2_schema SET source_baseline='vask-zelk1-other'");
  }
  const std::string digest_before = root.file_digest(root.database_file());
  auto reopened = root.open();
  ASSERT_FALSE(reopened);
  EXPECT_EQ(reopened.error().code, kDataSchemaUnsupported);
  EXPECT_EQ(root.file_digest(root.database_file()), digest_before);
}

TEST(Opening, ExpiryPassesRunInStageOrderOnTheReadyDatabase) {
  StoreRoot root;
  std::vector<std::string> calls;
  auto recorder = [&](const char* name) {
    return [&calls, &root, name](const DataStore& store) -> std::expected<void, NativeDataError> {
      auto connection = open_store_connection(store);
      if (!connection) return std::unexpected(connection.error());
      auto assistant = query_single_row(
          *connection, "SELECT name FROM agents WHERE agent_id='agent_general_assistant'",
          [](const Statement& row) { return row.column_text(0); });
      calls.push_back(std::string(name) + ":" + (assistant ? *assistant : "no assistant") + ":" +
                      (permission_bits(root.database_file()) == 0600u ? "private" : "open"));
      return {};
    };
  };
  StoreOptions options;
  options.expiry_passes.artifacts = recorder("artifacts");
  options.expiry_passes.chats_and_projects = recorder("chats");

  ASSERT_TRUE(root.open(std::move(options)));
  EXPECT_EQ(calls, (std::vector<std::string>{"chats:Nimbo:private", "artifacts:Nimbo:private"}));
}

TEST(Opening, AnExpiryPassErrorEndsTheOpening) {
  StoreRoot root;
  StoreOptions options;
  options.expiry_passes.workflows = [](const DataStore&) {
    return std::expected<void, NativeDataError>(
        std::unexpected(NativeDataError::make("data_delete_window_active", "not yet")));
  };
  auto store = root.open(std::move(options));
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().code, "data_delete_window_active");
}

TEST(VerifyEncryption, ReadsTheFirstSixteenBytes) {
  const test_support::TempDir root;
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view code;  // empty: success
  };
  const std::vector<Case> cases = {
      {"plaintext header", std::string("SQLite format 3\0tail", 20), kDataEncryptionFailed},
      {"header without its zero byte", "SQLite format 3 tail", ""},
      {"random bytes", std::string(16, '\x9c'), ""},
      {"shorter than a header", std::string("SQLite format 3", 15), kDataStorageFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = root.path() / "candidate";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    auto verified = DataStore::verify_encryption(file);
    if (c.code.empty()) {
      EXPECT_TRUE(verified) << verified.error().text();
    } else {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error().code, c.code);
    }
  }
  auto missing = DataStore::verify_encryption(root.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, kDataStorageFailed);
}

}  // namespace
}  // namespace vask::data::store
