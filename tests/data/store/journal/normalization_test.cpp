#include "data/store/journal/normalization.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/store/sql/connection.hpp"
#include "foundation/secret_string.hpp"
#include "support/temp_dir.hpp"

namespace vask::data::store {
namespace {

using namespace std::string_literals;

enum class Check { text, required, identifier };

struct TextCase {
  const char* name;
  Check check;
  std::string input;
  std::size_t max_chars;
  std::optional<std::string> expected;  // nullopt: refused
  std::string message;                  // the refusal's diagnostic
};

NormalizedText run(const TextCase& c) {
  switch (c.check) {
    case Check::text:
      return normalize_text(c.input, c.max_chars, "project", "description");
    case Check::required:
      return normalize_required(c.input, c.max_chars, "project", "description");
    case Check::identifier:
      return normalize_identifier(c.input, c.max_chars, "project", "description");
  }
  return {};
}

TEST(NormalizationTest, TrimsBoundsAndRefusesTextAsTheCheckRequires) {
  const std::vector<TextCase> cases = {
      {"word with spaces around", Check::text, "  hello  ", 5, "hello", ""},
      {"only spaces give empty text", Check::text, "      ", 5, "", ""},
      {"Unicode white space is trimmed", Check::text, "\u00a0\u3000word\u2028\t", 4, "word", ""},
      {"inner tab and line break pass", Check::text, "a\tb\nc", 5, "a\tb\nc", ""},
      {"zero width space is not white space", Check::text, "\u200bx", 2, "\u200bx", ""},
      {"too long optional text", Check::text, "abcdef", 5, std::nullopt,
       "value must contain no more than 5 characters"},
      {"NUL inside optional text", Check::text, "ab\0cd"s, 100, std::nullopt,
       "value must contain no more than 100 characters"},
      {"required text trimmed to empty", Check::required, " \t\n ", 10, std::nullopt,
       "value must contain 1 to 10 characters"},
      {"required text of exactly the maximum", Check::required, " abcde ", 5, "abcde", ""},
      {"characters beyond the BMP count once", Check::required, "\U0001F600\U0001F600\U0001F600", 3,
       "\U0001F600\U0001F600\U0001F600", ""},
      {"one character over the maximum", Check::required, "\U0001F600\U0001F600\U0001F600", 2,
       std::nullopt, "value must contain 1 to 2 characters"},
      {"NUL inside required text", Check::required, "a\0"s, 10, std::nullopt,
       "value must contain 1 to 10 characters"},
      {"identifier using every punctuation", Check::identifier, " Az09-./:_ ", 20, "Az09-./:_", ""},
      {"identifier with an inner space", Check::identifier, "a b", 20, std::nullopt,
       "identifier contains unsupported characters"},
      {"identifier with an accented letter", Check::identifier, "caf\u00e9", 20, std::nullopt,
       "identifier contains unsupported characters"},
      {"identifier with a plus sign", Check::identifier, "a+b", 20, std::nullopt,
       "identifier contains unsupported characters"},
      {"identifier too long is a length refusal", Check::identifier, "a+bcdef", 5, std::nullopt,
       "value must contain 1 to 5 characters"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    NormalizedText result = run(c);
    if (c.expected) {
      ASSERT_TRUE(result.has_value()) << result.error().text();
      EXPECT_EQ(*result, *c.expected);
    } else {
      ASSERT_FALSE(result.has_value()) << *result;
      EXPECT_EQ(result.error(),
                NativeDataError::field("data_invalid_field", "project", "description", c.message));
    }
  }
}

TEST(NormalizationTest, EntityIdsMustCarryTheirKindsPrefix) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
    std::string message;
  };
  const std::vector<Case> cases = {
      {" project_1 ", "project_1", ""},
      {"project_", "project_", ""},
      {"Project_1", std::nullopt, "identifier must start with project_"},
      {"chat_1", std::nullopt, "identifier must start with project_"},
      {"project_" + std::string(192, 'a'), "project_" + std::string(192, 'a'), ""},
      {"project_" + std::string(193, 'a'), std::nullopt, "value must contain 1 to 200 characters"},
      {"project_a b", std::nullopt, "identifier contains unsupported characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    NormalizedText id = validate_entity_id(c.input, "project_", "project", "projectId");
    if (c.expected) {
      ASSERT_TRUE(id.has_value()) << id.error().text();
      EXPECT_EQ(*id, *c.expected);
    } else {
      ASSERT_FALSE(id.has_value());
      EXPECT_EQ(id.error(),
                NativeDataError::field("data_invalid_field", "project", "projectId", c.message));
    }
  }
}

TEST(NormalizationTest, OperationIdsAreTrimmedBoundedOpaqueIdentifiers) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"  op-1  ", "op-1"},
      {"\u00a0op.1:x_y-Z\u3000", "op.1:x_y-Z"},
      {std::string(160, 'a'), std::string(160, 'a')},
      {std::string(161, 'a'), std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"op 1", std::nullopt},
      {"op/1", std::nullopt},
      {"op@1", std::nullopt},
      {"op-\u00e9", std::nullopt},
      {"op\0"s, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    NormalizedText id = validate_operation_id(c.input);
    if (c.expected) {
      ASSERT_TRUE(id.has_value()) << id.error().text();
      EXPECT_EQ(*id, *c.expected);
    } else {
      ASSERT_FALSE(id.has_value());
      EXPECT_EQ(id.error(),
                NativeDataError::field("data_invalid_operation_id", "mutation", "operationId",
                                       "operation id must be a bounded opaque identifier"));
    }
  }
}

// Expected digests computed with sha256sum over "zelk2:<kind>:op-1".
TEST(NormalizationTest, GeneratedIdsDeriveFromKindAndOperationId) {
  struct Case {
    const char* kind;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"chat_session", "chat_55fb940c36fce9ab00faeb356e63ac30"},
      {"chat_message", "message_e4bf03c1e8f2d526ca7be5d52e297200"},
      {"project", "project_f691428d08c9ebe3b4f49aee93babb7f"},
      {"agent", "agent_bac36b9992e02626c036a4c491686aa0"},
      {"workflow", "workflow_476728946b9877cdea3e4b467363262a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(generated_entity_id(c.kind, "op-1"), c.expected);
  }
}

// A real (keyed) database produces the failures, so the helpers see what the store will see.
class DatabaseHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_keyed_connection(dir_.path() / "helpers.sqlite",
                                        foundation::SecretString("helpers-test-passphrase"));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    connection_.emplace(std::move(*opened));
    exec("CREATE TABLE agents(id TEXT PRIMARY KEY, name TEXT UNIQUE, team TEXT, note BLOB);"
         "INSERT INTO agents(id, name, team) VALUES('agent_1', 'Helper', 'red'),"
         "('agent_2', 'Planner', 'red'), ('agent_3', 'Writer', NULL)");
  }

  void exec(const char* sql) {
    SqlStatus done = connection_->execute_batch(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }

  SqlError failed_insert(const char* sql) {
    SqlResult<Statement> statement = connection_->prepare(sql);
    EXPECT_TRUE(statement.has_value());
    SqlStatus done = statement->execute();
    EXPECT_FALSE(done.has_value());
    return done ? SqlError{} : done.error();
  }

  test_support::TempDir dir_;
  std::optional<Connection> connection_;
};

TEST_F(DatabaseHelpersTest, UniqueViolationIsAConflictNamingTheKind) {
  SqlError error = failed_insert("INSERT INTO agents(id, name) VALUES('agent_9', 'Helper')");
  EXPECT_EQ(map_constraint("agent", error),
            NativeDataError::make("data_conflict", "agent violates a unique or reference constraint"));
}

TEST_F(DatabaseHelpersTest, FullDatabaseIsAStorageFailureWithTheDatabasesText) {
  exec("PRAGMA max_page_count = 3");
  SqlError error =
      failed_insert("INSERT INTO agents(id, name, note) VALUES('agent_9', 'Other', zeroblob(100000))");
  EXPECT_EQ(map_constraint("agent", error),
            NativeDataError::storage("database or disk is full"));
}

TEST_F(DatabaseHelpersTest, RequireExistsAnswersNotFoundForTheKind) {
  EXPECT_TRUE(require_exists(*connection_, "agents", "id", "agent_2", "agent").has_value());
  auto missing = require_exists(*connection_, "agents", "id", "agent_9", "agent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), NativeDataError::not_found("agent"));
  auto broken = require_exists(*connection_, "no_such_table", "id", "agent_2", "agent");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), NativeDataError::storage("no such table: no_such_table"));
}

TEST_F(DatabaseHelpersTest, UpdateOneAcceptsExactlyOneChangedRow) {
  struct Case {
    const char* team;
    std::optional<NativeDataError> expected;
  };
  const std::vector<Case> cases = {
      {"blue", NativeDataError::not_found("agent")},
      {"red",
       NativeDataError::make("data_postcondition_failed", "mutation changed more than one row")},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.team == nullptr ? "one row" : c.team);
    {
      auto transaction = Transaction::begin(*connection_);
      ASSERT_TRUE(transaction.has_value());
      auto updated =
          c.team == nullptr
              ? update_one(*connection_, "UPDATE agents SET name=name||'!' WHERE team IS NULL",
                           "agent")
              : update_one(*connection_, "UPDATE agents SET name=name||'!' WHERE team=?1", "agent",
                           std::string_view(c.team));
      if (c.expected) {
        ASSERT_FALSE(updated.has_value());
        EXPECT_EQ(updated.error(), *c.expected);
        continue;  // the transaction rolls back as it goes
      }
      ASSERT_TRUE(updated.has_value()) << updated.error().text();
      ASSERT_TRUE(transaction->commit().has_value());
    }
  }
  SqlResult<Statement> names = connection_->prepare("SELECT name FROM agents ORDER BY id");
  ASSERT_TRUE(names.has_value());
  auto rows = collect_rows(*names, [](const Statement& row) { return row.column_text(0); });
  ASSERT_TRUE(rows.has_value()) << rows.error().text();
  EXPECT_EQ(*rows, (std::vector<std::string>{"Helper", "Planner", "Writer!"}));
}

TEST_F(DatabaseHelpersTest, CollectRowsStopsAtTheFirstRowThatDoesNotRead) {
  SqlResult<Statement> teams = connection_->prepare("SELECT team FROM agents ORDER BY id");
  ASSERT_TRUE(teams.has_value());
  int mapped = 0;
  auto rows = collect_rows(*teams, [&](const Statement& row) {
    ++mapped;
    return row.column_text(0);
  });
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error().code, "data_storage_failed");
  EXPECT_EQ(mapped, 3);
}

TEST_F(DatabaseHelpersTest, DecodeErrorOfARowReaderKeepsTheParsersDiagnostic) {
  SqlError error = sql_decode_error(NativeDataError::corrupt("agent", "policy"));
  EXPECT_EQ(error.kind, SqlErrorKind::conversion);
  NativeDataError stored = error.storage();
  EXPECT_EQ(stored.code, "data_storage_failed");
  EXPECT_EQ(stored.entity_kind, std::nullopt);
  EXPECT_NE(stored.diagnostic.find("persisted agent.policy has an unsupported value"),
            std::string::npos);
}

}  // namespace
}  // namespace vask::data::store
