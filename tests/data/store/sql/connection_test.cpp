#include "data/store/sql/connection.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "data/store/data_store.hpp"
#include "data/store/internal/store_connection.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "data/store/store_fixture.hpp"

namespace vask::data::store {
namespace {

using store_test::execute_or_fail;
using store_test::StoreRoot;

// Temporary tables belong to one connection, so finding the marker proves the same connection
// came back from the pool.
bool has_marker(Connection& connection) {
  auto count = query_single_row(
      connection, "SELECT count(*) FROM temp.sqlite_master WHERE name='pool_marker'",
      [](const Statement& row) { return row.column_i64(0); });
  return count && *count == 1;
}

TEST(ConnectionPool, ReusesOnlyConnectionsReleasedCleanly) {
  struct Case {
    const char* name;
    std::function<void(Connection&)> before_release;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"idle", [](Connection&) {}, true},
      {"after a committed transaction",
       [](Connection& connection) {
         auto transaction = Transaction::begin(connection);
         ASSERT_TRUE(transaction);
         ASSERT_TRUE(transaction->commit());
       },
       true},
      {"after a full-text search, whose module keeps idle statements",
       [](Connection& connection) {
         execute_or_fail(connection,
                         "SELECT rowid FROM project_document_chunk_terms WHERE "
                         "project_document_chunk_terms MATCH 'fee'");
       },
       true},
      {"inside an open transaction",
       [](Connection& connection) { execute_or_fail(connection, "BEGIN"); }, false},
      {"after a failed statement",
       [](Connection& connection) { EXPECT_FALSE(connection.prepare("SELECT * FROM missing")); },
       false},
  };
  StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store) << store.error().text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto connection = open_store_connection(*store);
      ASSERT_TRUE(connection);
      execute_or_fail(*connection, "CREATE TEMP TABLE IF NOT EXISTS pool_marker(x)");
      c.before_release(*connection);
    }
    auto next = open_store_connection(*store);
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(has_marker(*next), c.reused);
    EXPECT_FALSE(next->in_transaction());
  }
}

TEST(ConnectionPool, CopiesOfTheHandleShareConnectionsAndLocks) {
  StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store);
  const DataStore copy = *store;
  {
    auto connection = open_store_connection(*store);
    ASSERT_TRUE(connection);
    execute_or_fail(*connection, "CREATE TEMP TABLE pool_marker(x)");
  }
  auto from_copy = open_store_connection(copy);
  ASSERT_TRUE(from_copy);
  EXPECT_TRUE(has_marker(*from_copy));

  try {
    auto held = store->write_lock().lock();
    ASSERT_TRUE(held);
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(copy.write_lock().is_broken());
}

TEST(ConnectionPool, BrokenInitializationLockRefusesConnections) {
  StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store);
  try {
    auto held = store->initialization_lock().lock();
    ASSERT_TRUE(held);
    throw std::runtime_error("opening failed");
  } catch (const std::runtime_error&) {
  }
  auto connection = open_store_connection(*store);
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().code, kDataStoreBusy);
  EXPECT_EQ(connection.error().diagnostic, kInitializationLockUnavailableDiagnostic);
}

// A connection opened directly on a scratch database, without the store's opening.
struct ScratchDatabase : StoreRoot {
  Connection connect() {
    std::filesystem::create_directories(data_dir());
    auto connection =
        open_keyed_connection(database_file(), foundation::SecretString(std::string(64, '3')));
    if (!connection) ADD_FAILURE() << connection.error().text();
    return std::move(*connection);
  }
};

std::int64_t count_rows(Connection& connection) {
  auto count = query_single_row(connection, "SELECT count(*) FROM t",
                                [](const Statement& row) { return row.column_i64(0); });
  return count ? *count : -1;
}

TEST(Transaction, RollsBackUnlessCommitted) {
  ScratchDatabase scratch;
  Connection connection = scratch.connect();
  execute_or_fail(connection, "CREATE TABLE t(x INTEGER PRIMARY KEY)");
  {
    auto transaction = Transaction::begin(connection);
    ASSERT_TRUE(transaction);
    execute_or_fail(connection, "INSERT INTO t VALUES (1)");
  }
  EXPECT_EQ(count_rows(connection), 0);
  {
    auto transaction = Transaction::begin(connection);
    ASSERT_TRUE(transaction);
    execute_or_fail(connection, "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(transaction->commit());
  }
  EXPECT_EQ(count_rows(connection), 1);
}

TEST(Transaction, TakesTheFileWriteLockAtItsStart) {
  ScratchDatabase scratch;
  Connection first = scratch.connect();
  Connection second = scratch.connect();
  execute_or_fail(first, "CREATE TABLE t(x INTEGER PRIMARY KEY)");
  sqlite3_busy_timeout(second.handle(), 0);

  auto transaction = Transaction::begin(first);
  ASSERT_TRUE(transaction);
  auto refused = second.execute_batch("INSERT INTO t VALUES (1)");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().result_code & 0xff, SQLITE_BUSY);
}

TEST(Statement, BindsByIndexAndChecksTheParameterCount) {
  ScratchDatabase scratch;
  Connection connection = scratch.connect();
  execute_or_fail(connection, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, note TEXT)");
  auto insert = connection.prepare("INSERT INTO t(id,name,note) VALUES(?1,?2,?3)");
  ASSERT_TRUE(insert);
  const std::string hostile = "x'); DROP TABLE t; --";
  ASSERT_TRUE(insert->bind_all(std::int64_t{1}, hostile, std::optional<std::string>()));
  ASSERT_TRUE(insert->execute());

  ASSERT_TRUE(insert->reset());
  auto short_of_one = insert->bind_all(std::int64_t{2});
  ASSERT_FALSE(short_of_one);
  EXPECT_EQ(short_of_one.error().kind, SqlErrorKind::database);
  EXPECT_EQ(short_of_one.error().result_code, SQLITE_RANGE);

  auto name = query_single_row(connection, "SELECT name, note FROM t WHERE id=?1",
                               [](const Statement& row) -> SqlResult<std::string> {
                                 auto note = row.column_optional_text(1);
                                 if (!note) return std::unexpected(note.error());
                                 if (note->has_value()) return "note present";
                                 return row.column_text(0);
                               },
                               std::int64_t{1});
  ASSERT_TRUE(name) << name.error().message;
  EXPECT_EQ(*name, hostile);

  auto duplicate = connection.execute_batch("INSERT INTO t(id) VALUES (1)");
  ASSERT_FALSE(duplicate);
  EXPECT_TRUE(duplicate.error().is_constraint());
}

TEST(Statement, ColumnReadsRefuseValuesOfAnotherKind) {
  ScratchDatabase scratch;
  Connection connection = scratch.connect();
  using Reader = std::function<SqlStatus(const Statement&)>;
  auto drop_value = [](auto read) -> Reader {
    return [read](const Statement& row) -> SqlStatus {
      auto value = read(row);
      if (!value) return std::unexpected(value.error());
      return {};
    };
  };
  const Reader i64 = drop_value([](const Statement& row) { return row.column_i64(0); });
  const Reader u64 = drop_value([](const Statement& row) { return row.column_u64(0); });
  const Reader text = drop_value([](const Statement& row) { return row.column_text(0); });
  const Reader optional_text =
      drop_value([](const Statement& row) { return row.column_optional_text(0); });
  const Reader optional_i64 =
      drop_value([](const Statement& row) { return row.column_optional_i64(0); });
  struct Case {
    const char* select;
    const Reader& read;
    bool converts;
  };
  const std::vector<Case> cases = {
      {"SELECT 7", i64, true},          {"SELECT NULL", i64, false},
      {"SELECT '7'", i64, false},       {"SELECT 1.5", i64, false},
      {"SELECT -1", u64, false},        {"SELECT 0", u64, true},
      {"SELECT 'ok'", text, true},      {"SELECT CAST(x'ff' AS TEXT)", text, false},
      {"SELECT x'6f6b'", text, false},  {"SELECT NULL", optional_text, true},
      {"SELECT 3", optional_text, false}, {"SELECT NULL", optional_i64, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    auto read = query_single_row(connection, c.select, c.read);
    if (c.converts) {
      EXPECT_TRUE(read) << read.error().message;
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind, SqlErrorKind::conversion);
    }
  }
}

TEST(RowMapping, NoRowIsItsOwnKindAndAFailingRowEndsTheRead) {
  ScratchDatabase scratch;
  Connection connection = scratch.connect();
  auto none = query_single_row(connection, "SELECT 1 WHERE 0",
                               [](const Statement& row) { return row.column_i64(0); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, SqlErrorKind::no_row);

  auto mixed = connection.prepare("SELECT 1 UNION ALL SELECT 'two' UNION ALL SELECT 3");
  ASSERT_TRUE(mixed);
  auto rows = read_rows(*mixed, [](const Statement& row) { return row.column_i64(0); });
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind, SqlErrorKind::conversion);
}

TEST(RowMapping, QueryRowsBindsItsParametersAndReadsEveryRow) {
  ScratchDatabase scratch;
  Connection connection = scratch.connect();
  auto read_value = [](const Statement& row) { return row.column_i64(0); };
  auto values =
      query_rows(connection, "SELECT value FROM json_each(?1)", read_value, std::string("[3,1,2]"));
  ASSERT_TRUE(values) << values.error().message;
  EXPECT_EQ(*values, (std::vector<std::int64_t>{3, 1, 2}));

  auto unbound = query_rows(connection, "SELECT value FROM json_each(?1)", read_value);
  ASSERT_FALSE(unbound);
  EXPECT_EQ(unbound.error().result_code, SQLITE_RANGE);
}

using Text = std::optional<std::string>;

// Three columns as text, integer and optional integer.
struct TypedRow {
  std::string name;
  std::int64_t count = 0;
  std::optional<std::int64_t> limit;
};

TEST(RowColumns, ReadsColumnsInOrderIntoATupleOrARecord) {
  ScratchDatabase scratch;
  Connection connection = scratch.connect();
  auto tuple =
      query_single_row(connection, "SELECT 'a', -7, NULL, 'b', 9", [](const Statement& row) {
        return read_columns<std::string, std::int64_t, Text, Text, std::uint64_t>(row);
      });
  ASSERT_TRUE(tuple) << tuple.error().message;
  EXPECT_EQ(*tuple,
            std::tuple(std::string("a"), std::int64_t{-7}, Text(), Text("b"), std::uint64_t{9}));

  auto from_third = query_single_row(
      connection, "SELECT NULL, 'x', 5, 6",
      [](const Statement& row) { return read_columns<std::int64_t, std::int64_t>(row, 2); });
  ASSERT_TRUE(from_third) << from_third.error().message;
  EXPECT_EQ(*from_third, std::tuple(std::int64_t{5}, std::int64_t{6}));

  auto record = query_single_row(connection, "SELECT 'n', 3, NULL", [](const Statement& row) {
    return read_record<TypedRow>(row, &TypedRow::name, &TypedRow::count, &TypedRow::limit);
  });
  ASSERT_TRUE(record) << record.error().message;
  EXPECT_EQ(record->name, "n");
  EXPECT_EQ(record->count, 3);
  EXPECT_EQ(record->limit, std::nullopt);
}

TEST(RowColumns, TheFirstFailingColumnEndsTheReadWithItsOwnError) {
  struct Case {
    const char* select;
    SqlError error;
  };
  const Case cases[] = {
      // Every column fails; the first one is reported.
      {"SELECT NULL, 'x', 'y'", SqlError::conversion(0, "text", "found null")},
      {"SELECT 'a', NULL, 2", SqlError::conversion(1, "integer", "found null")},
      {"SELECT 'a', 1, 'y'", SqlError::conversion(2, "integer", "found text")},
  };
  ScratchDatabase scratch;
  Connection connection = scratch.connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    auto tuple = query_single_row(connection, c.select, [](const Statement& row) {
      return read_columns<std::string, std::int64_t, std::optional<std::int64_t>>(row);
    });
    ASSERT_FALSE(tuple);
    EXPECT_EQ(tuple.error(), c.error);
    auto record = query_single_row(connection, c.select, [](const Statement& row) {
      return read_record<TypedRow>(row, &TypedRow::name, &TypedRow::count, &TypedRow::limit);
    });
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), c.error);
  }
}

}  // namespace
}  // namespace vask::data::store
