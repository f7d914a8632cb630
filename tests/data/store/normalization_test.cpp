#include "data/store/normalization.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// A real database produces the failures, so the mapping sees the codes the store will see.
class ConstraintMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    exec("CREATE TABLE agents(id TEXT PRIMARY KEY, name TEXT UNIQUE, note BLOB)");
    exec("INSERT INTO agents(id, name) VALUES('agent_1', 'Helper')");
  }
  void TearDown() override { sqlite3_close(db_); }

  void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

  NativeDataError failed_insert(const char* sql) {
    int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    EXPECT_NE(code, SQLITE_OK);
    return map_constraint("agent", sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
};

TEST_F(ConstraintMappingTest, UniqueViolationIsAConflictNamingTheKind) {
  NativeDataError error = failed_insert("INSERT INTO agents(id, name) VALUES('agent_2', 'Helper')");
  EXPECT_EQ(error, NativeDataError::make("data_conflict",
                                         "agent violates a unique or reference constraint"));
}

TEST_F(ConstraintMappingTest, FullDatabaseIsAStorageFailureWithTheDatabasesText) {
  exec("PRAGMA max_page_count = 3");
  NativeDataError error =
      failed_insert("INSERT INTO agents(id, name, note) VALUES('agent_2', 'Other', zeroblob(100000))");
  EXPECT_EQ(error.code, "data_storage_failed");
  EXPECT_EQ(error.diagnostic, "database or disk is full");
}

}  // namespace
}  // namespace vask::data::store
