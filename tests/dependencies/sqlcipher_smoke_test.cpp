// Proves vask_sqlcipher is SQLCipher 4 with the codec, FTS5, JSON and R*Tree compiled in, and
// that the file it writes is encrypted. Not a test of SQLite itself.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vask-sqlcipher-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

sqlite3* open_db(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
  EXPECT_EQ(rc, SQLITE_OK);
  return db;
}

// Runs `sql` and returns its result code, recording any error message on failure.
int exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (message != nullptr) {
    ADD_FAILURE() << sql << ": " << message;
    sqlite3_free(message);
  }
  return rc;
}

// The first column of the first row of `sql` as text ("" when there is no row).
std::string first_text(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(db);
  std::string text;
  if (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* value = sqlite3_column_text(stmt, 0);
    if (value != nullptr) text = reinterpret_cast<const char*>(value);
  }
  sqlite3_finalize(stmt);
  return text;
}

TEST(SqlcipherSmoke, EncryptedDatabaseWithFts5JsonAndRtree) {
  const TempFolder folder;
  const std::filesystem::path file = folder.path() / "smoke.db";

  sqlite3* db = open_db(file);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(exec(db, "PRAGMA key = 'correct horse battery staple';"), SQLITE_OK);
  EXPECT_EQ(first_text(db, "PRAGMA cipher_version;").substr(0, 2), "4.");

  ASSERT_EQ(exec(db,
                 "CREATE TABLE kv(k TEXT PRIMARY KEY, v TEXT);"
                 "INSERT INTO kv VALUES ('greeting', 'hello');"
                 "CREATE VIRTUAL TABLE notes USING fts5(body);"
                 "INSERT INTO notes(rowid, body) VALUES (1, 'the quick brown fox'), "
                 "(2, 'a lazy dog');"
                 "CREATE VIRTUAL TABLE boxes USING rtree(id, min_x, max_x, min_y, max_y);"
                 "INSERT INTO boxes VALUES (1, 0, 10, 0, 10), (2, 20, 30, 20, 30);"),
            SQLITE_OK);
  EXPECT_EQ(first_text(db, "SELECT rowid FROM notes WHERE notes MATCH 'brown';"), "1");
  EXPECT_EQ(first_text(db, R"(SELECT json_extract('{"a":{"b":[1,2,42]}}', '$.a.b[2]');)"), "42");
  EXPECT_EQ(first_text(db, "SELECT id FROM boxes WHERE min_x <= 25 AND max_x >= 25 "
                           "AND min_y <= 25 AND max_y >= 25;"),
            "2");
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);

  // No plain SQLite header on disk.
  std::array<char, 16> header{};
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in.read(header.data(), header.size()));
  EXPECT_NE(std::memcmp(header.data(), "SQLite format 3\0", header.size()), 0);

  // The wrong key is refused on the first read.
  db = open_db(file);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA key = 'wrong';", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr),
            SQLITE_NOTADB);
  sqlite3_close(db);

  // The right key reads the data back.
  db = open_db(file);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(exec(db, "PRAGMA key = 'correct horse battery staple';"), SQLITE_OK);
  EXPECT_EQ(first_text(db, "SELECT v FROM kv WHERE k = 'greeting';"), "hello");
  EXPECT_EQ(first_text(db, "SELECT body FROM notes WHERE notes MATCH 'lazy';"), "a lazy dog");
  EXPECT_EQ(first_text(db, "SELECT count(*) FROM boxes;"), "2");
  sqlite3_close(db);
}

}  // namespace
