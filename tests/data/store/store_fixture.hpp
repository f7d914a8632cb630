// A data root of its own for one store test, or one case of a table: a fresh temporary folder,
// an in-memory Keychain and the opening of the store inside it, plus raw looks at the file.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "data/store/data_store.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/database_key.hpp"
#include "foundation/file_digest.hpp"
#include "support/fake_keychain.hpp"
#include "support/temp_dir.hpp"

namespace vask::data::store::store_test {

struct StoreRoot {
  // Inside the temporary folder and not yet there, so that the opening has to create it.
  std::filesystem::path data_dir() const { return folder.path() / "data-root"; }
  std::filesystem::path database_file() const { return data_dir() / kDatabaseFileName; }

  std::expected<DataStore, NativeDataError> open(StoreOptions options = {}) {
    return DataStore::open_with_logger(data_dir(), nullptr, keychain, std::move(options));
  }

  std::string& secret_item() {
    return keychain->items[{database_key_service(), std::string(kDatabaseSecretAccount)}];
  }

  std::string file_digest(const std::filesystem::path& path) const {
    auto digest = foundation::sha256_file_hex(path);
    return digest ? *digest : "unreadable: " + digest.error().message;
  }

  std::string file_bytes(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  test_support::TempDir folder;
  std::shared_ptr<test_support::FakeKeychain> keychain =
      std::make_shared<test_support::FakeKeychain>();
};

// Runs fixed SQL on a store connection; a failure fails the test.
inline void execute_or_fail(Connection& connection, const char* sql) {
  auto done = connection.execute_batch(sql);
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().message;
}

// As above, on a connection of `store` for this call alone.
inline void execute_or_fail(const DataStore& store, const char* sql) {
  using Done = std::expected<void, NativeDataError>;
  Done connected = with_connection(store, [sql](Connection& connection) -> Done {
    execute_or_fail(connection, sql);
    return {};
  });
  ASSERT_TRUE(connected.has_value()) << connected.error().text();
}

}  // namespace vask::data::store::store_test
