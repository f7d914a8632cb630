#include "data/store/sql/database_key.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/store/sql/connection.hpp"
#include "data/store/sql/store_errors.hpp"
#include "data/store/store_fixture.hpp"

namespace vask::data::store {
namespace {

using store_test::execute_or_fail;
using store_test::StoreRoot;

// The expected keys were computed with the argon2 command-line tool (-id -t 3 -k 19456 -p 1 -l 32
// and -id -t 1 -k 64 -p 1 -l 32) over the same password and salt.
TEST(DatabaseKeyDerivation, MatchesIndependentlyComputedKeys) {
  if (database_key_salt() != "vask-zelk2.data-store.key.v1:linux:x86_64") {
    GTEST_SKIP() << "vectors are for x86_64 builds; salt is " << database_key_salt();
  }
  const foundation::SecretString secret(
      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  struct Case {
    KeyDerivationParameters parameters;
    std::string_view key;
  };
  for (const Case& c :
       {Case{kCurrentKeyParameters,
             "9e8e5efd698a12f6da58dce2b4b1f7f6bfb47be4eb813c30bcb2f7bd94f1c394"},
        Case{kLegacyKeyParameters,
             "d5394035ed0669896b9451c7eb21599d4752cf459a5c37b6628e2f4aac1153cb"}}) {
    auto key = derive_database_key_with_parameters(secret, c.parameters.memory_kib,
                                                   c.parameters.passes);
    ASSERT_TRUE(key) << key.error().text();
    EXPECT_EQ(key->reveal(), c.key);
  }
}

TEST(DatabaseKeyDerivation, ParametersTheLibraryRefusesAreStorageFailures) {
  auto key = derive_database_key_with_parameters(foundation::SecretString("secret"), 1, 1);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().code, kDataStorageFailed);
  EXPECT_EQ(key.error().diagnostic, "Memory cost is too small");
}

// Digests computed with sha256sum over the path text, invalid bytes replaced by EF BF BD.
TEST(MigratedKeyAccount, IsNamedAfterTheDigestOfTheDataDirectory) {
  struct Case {
    const char* name;
    std::string path;
    std::string digest;
  };
  const std::vector<Case> cases = {
      {"UTF-8 path", "/srv/vask/data",
       "f3bf6f0ec1586afaead94313d1171dbe44e2fb36ea49be7a98779ff7291feffa"},
      {"stray byte", "/srv/vask/d\xff",
       "b1174306399a3e0c340b176e65698004e76e4496d277fa462728aa04229052fd"},
      {"truncated sequence counts once", "/srv/vask/d\xe2\x82x",
       "b5d3309dab0797d030e9956fd3689392a531bbb29c128cba672c6cb7fe8a577d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(migrated_key_account(c.path), "data-store.migrated-key.v1." + c.digest);
  }
}

TEST(HexKeyText, AcceptsOnlySixtyFourHexadecimalDigits) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {std::string(64, 'a'), true},
      {std::string(32, 'F') + std::string(32, '9'), true},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {std::string(63, 'a') + "'", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_hex_key_text(c.text), c.accepted) << c.text;
}

TEST(VerifyExistingDatabaseKey, TellsAForeignKeyFromOtherFailures) {
  StoreRoot root;
  const foundation::SecretString right(std::string(64, '1'));
  const foundation::SecretString wrong(std::string(64, '2'));
  EXPECT_TRUE(verify_existing_database_key(root.data_dir(), wrong)) << "no file yet";

  std::filesystem::create_directories(root.data_dir());
  {
    auto connection = open_keyed_connection(root.database_file(), right);
    ASSERT_TRUE(connection);
    execute_or_fail(*connection, "CREATE TABLE marker(x)");
  }
  const std::string digest = root.file_digest(root.database_file());
  EXPECT_TRUE(verify_existing_database_key(root.data_dir(), right));
  auto refused = verify_existing_database_key(root.data_dir(), wrong);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, kDataLegacyKeyMismatch);
  EXPECT_EQ(refused.error().diagnostic, kLegacyKeyMismatchDiagnostic);
  EXPECT_EQ(root.file_digest(root.database_file()), digest);
}

}  // namespace
}  // namespace vask::data::store
