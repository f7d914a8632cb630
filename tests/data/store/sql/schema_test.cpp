#include "data/store/sql/schema.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/store/sql/connection.hpp"
#include "data/store/sql/internal/schema_script.hpp"
#include "foundation/secret_string.hpp"
#include "support/temp_dir.hpp"

namespace vask::data::store {
namespace {

constexpr std::int64_t kFirstOpeningMs = 1'700'000'000'000;
constexpr std::int64_t kLaterOpeningMs = 1'800'000'000'000;

// An encrypted database file. Keyed with a raw key, which skips the passphrase stretching, and
// without waiting for commits to reach the disk: the schema code depends on neither.
class KeyedDatabase {
 public:
  explicit KeyedDatabase(const std::filesystem::path& file) {
    auto opened = open_keyed_connection(
        file, foundation::SecretString(std::string_view(
                  "x'00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF'")));
    if (!opened) {
      ADD_FAILURE() << "cannot open " << file << ": " << opened.error().text();
      return;
    }
    connection_.emplace(std::move(*opened));
    db_ = connection_->handle();
    exec("PRAGMA synchronous=OFF;");
  }
  KeyedDatabase(const KeyedDatabase&) = delete;
  KeyedDatabase& operator=(const KeyedDatabase&) = delete;

  Connection& get() { return *connection_; }
  sqlite3* raw() const { return db_; }

  // Runs `sql`; a failure fails the test. Returns whether it succeeded.
  bool exec(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) ADD_FAILURE() << sql << ": " << (message ? message : "");
    sqlite3_free(message);
    return rc == SQLITE_OK;
  }

  // The first column of every row as text, NULL written "NULL".
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(statement);
    return values;
  }

  // The first column of the first row as text, "" when there is no row.
  std::string value(const std::string& sql) {
    const auto all = rows(sql);
    return all.empty() ? std::string() : all.front();
  }

  std::vector<std::string> column_names(const std::string& table) {
    return rows("SELECT name FROM pragma_table_info('" + table + "')");
  }

 private:
  std::optional<Connection> connection_;
  sqlite3* db_ = nullptr;
};

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SchemaTest : public testing::Test {
 protected:
  std::unique_ptr<KeyedDatabase> open(const std::string& name = "vask-zelk2.sqlite") {
    return std::make_unique<KeyedDatabase>(folder_.path() / name);
  }
  std::filesystem::path file(const std::string& name = "vask-zelk2.sqlite") const {
    return folder_.path() / name;
  }

  test_support::TempDir folder_;
};

TEST_F(SchemaTest, NewDatabaseGetsEveryTableInOrderWithItsIndexesTriggersAndSeedsOnce) {
  auto db = open();
  ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));

  const std::vector<std::string> tables = {"zelk2_schema",
                                           "projects",
                                           "project_documents",
                                           "project_document_chunks",
                                           "project_scratchpads",
                                           "chat_sessions",
                                           "recoverable_chat_deletions",
                                           "recoverable_project_deletions",
                                           "chat_messages",
                                           "chat_attachments",
                                           "completed_turns",
                                           "trusted_fact_sets",
                                           "model_usage_ledger",
                                           "accepted_turn_routing",
                                           "profile_settings",
                                           "enterprise_security_settings",
                                           "profile_personalization",
                                           "local_models",
                                           "local_model_display_names",
                                           "cloud_model_connections",
                                           "remote_model_catalog",
                                           "custom_cloud_providers",
                                           "connections",
                                           "installed_mods",
                                           "artifacts",
                                           "recoverable_artifact_deletions",
                                           "chat_artifacts",
                                           "project_artifacts",
                                           "artifact_inspections",
                                           "workflows",
                                           "recoverable_workflow_deletions",
                                           "workflow_graphs",
                                           "workflow_authoring_definitions",
                                           "workflow_instances",
                                           "workflow_execution_contexts",
                                           "workflow_step_runs",
                                           "workflow_routines",
                                           "workflow_routine_occurrences",
                                           "data_mutations",
                                           "schedules",
                                           "schedule_runs",
                                           "daily_briefings",
                                           "anonymous_telemetry_preferences",
                                           "pending_chat_attachment_deletions",
                                           "analytics_consent",
                                           "agents",
                                           "chat_session_agents",
                                           "agent_profiles",
                                           "agent_model_policies",
                                           "agent_mod_policies",
                                           "agent_mod_bindings",
                                           "installed_mod_packages",
                                           "remote_connections",
                                           "remote_operations",
                                           "remote_oauth_attempts",
                                           "remote_channel_accounts",
                                           "remote_channel_destinations",
                                           "local_mcp_servers",
                                           "internal_memory_records",
                                           "activity_records",
                                           "mcp_setup_manifests",
                                           "mcp_setup_connections",
                                           "mcp_setup_secret_bindings",
                                           "mcp_setup_secret_cleanup_obligations",
                                           "mcp_setup_operations",
                                           "project_document_chunk_terms",
                                           "project_document_chunk_terms_data",
                                           "project_document_chunk_terms_idx",
                                           "project_document_chunk_terms_docsize",
                                           "project_document_chunk_terms_config",
                                           "project_document_chunk_phrases",
                                           "project_document_chunk_phrases_data",
                                           "project_document_chunk_phrases_idx",
                                           "project_document_chunk_phrases_docsize",
                                           "project_document_chunk_phrases_config",
                                           "project_document_chunk_figures"};
  ASSERT_EQ(tables.size(), 76u);
  EXPECT_EQ(db->rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"), tables);
  // Indexes made by constraints carry no SQL text; only the declared ones count.
  EXPECT_EQ(db->value("SELECT count(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"),
            "33");
  EXPECT_EQ(db->rows("SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY rowid"),
            (std::vector<std::string>{
                "chat_artifacts_after_insert", "chat_artifacts_after_session_update",
                "project_artifacts_after_insert", "project_artifacts_after_project_update",
                "project_document_chunks_after_delete"}));

  struct Seed {
    const char* query;
    const char* expected;
  };
  const Seed seeds[] = {
      {"SELECT group_concat(singleton || '|' || schema_version || '|' || source_baseline || '|' || "
       "created_at_ms) FROM zelk2_schema",
       "1|1|vask-zelk1-v0.1.12-5e0a7c3b91d24f68a0c7e2b4d9f1386c72ab40e9|1700000000000"},
      {"SELECT group_concat(singleton || '|' || schema_version || '|' || quote(display_name) "
       "|| '|' || locale_id || '|' || appearance || '|' || cloud_permitted || '|' || "
       "updated_at_ms) FROM profile_settings",
       "1|1|NULL|en-US|cool|0|0"},
      {"SELECT group_concat(singleton || '|' || air_gap_mode || '|' || updated_at_ms) FROM "
       "enterprise_security_settings",
       "1|0|0"},
      {"SELECT group_concat(singleton || '|' || pronouns || boundaries || '|' || updated_at_ms) "
       "FROM profile_personalization",
       "1||0"},
      {"SELECT group_concat(singleton || '|' || analytics_enabled) FROM analytics_consent", "1|0"},
      {"SELECT count(*) FROM anonymous_telemetry_preferences", "0"},
  };
  for (const Seed& seed : seeds) EXPECT_EQ(db->value(seed.query), seed.expected) << seed.query;
  EXPECT_TRUE(verify_schema(db->get()));
}

TEST_F(SchemaTest, SecondPreparationChangesNothingAndKeepsTheFirstCreationTime) {
  auto db = open();
  ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));
  const std::string schema_query = "SELECT type || ' ' || name || ' ' || sql FROM sqlite_master";
  const auto schema_before = db->rows(schema_query);
  const std::string cookie_before = db->value("PRAGMA schema_version");
  const auto changes_before = sqlite3_total_changes64(db->raw());

  ASSERT_TRUE(prepare_schema(db->get(), kLaterOpeningMs));

  EXPECT_EQ(db->rows(schema_query), schema_before);
  EXPECT_EQ(db->value("PRAGMA schema_version"), cookie_before);
  EXPECT_EQ(sqlite3_total_changes64(db->raw()), changes_before);
  EXPECT_EQ(db->value("SELECT created_at_ms FROM zelk2_schema"), "1700000000000");
}

TEST_F(SchemaTest, ScriptBackFillsScratchpadsAndArtifactLinksThatAreMissing) {
  auto db = open();
  ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));
  db->exec(
      "INSERT INTO projects(project_id,name,created_at_ms,updated_at_ms) "
      "VALUES('project_p','P',10,20);"
      "INSERT INTO chat_sessions(session_id,title_source,title,created_at_ms,updated_at_ms) "
      "VALUES('chat_c','untitled','',10,10);"
      "INSERT INTO artifacts VALUES('artifact_a','project_p','chat_c','file','a.txt','/a',1,"
      "printf('%064d',0),'verified',30,40);"
      "DELETE FROM chat_artifacts; DELETE FROM project_artifacts;");

  ASSERT_TRUE(apply_schema_script(db->get()));

  EXPECT_EQ(db->value("SELECT project_id || '|' || markdown || '|' || revision || '|' || "
                      "created_at_ms || '|' || updated_at_ms FROM project_scratchpads"),
            "project_p||0|10|20");
  EXPECT_EQ(
      db->value("SELECT group_concat(session_id || '|' || artifact_id || '|' || linked_at_ms) "
                "FROM chat_artifacts"),
      "chat_c|artifact_a|30");
  EXPECT_EQ(
      db->value("SELECT group_concat(project_id || '|' || artifact_id || '|' || linked_at_ms) "
                "FROM project_artifacts"),
      "project_p|artifact_a|30");
}

TEST_F(SchemaTest, ArtifactTriggersKeepTheLinkTablesAndForeignKeysActOnDeletion) {
  auto db = open();
  ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));
  db->exec(
      "INSERT INTO projects(project_id,name,created_at_ms,updated_at_ms) "
      "VALUES('project_p','P',1,1);"
      "INSERT INTO project_scratchpads(project_id,created_at_ms,updated_at_ms) "
      "VALUES('project_p',1,1);"
      "INSERT INTO chat_sessions(session_id,project_id,title_source,title,created_at_ms,"
      "updated_at_ms) "
      "VALUES('chat_one','project_p','untitled','',1,1),('chat_two',NULL,'untitled','',1,1);"
      "INSERT INTO artifacts VALUES('artifact_a','project_p','chat_one','file','a.txt','/a',1,"
      "printf('%064d',0),'verified',5,5);");
  const std::string chat_links =
      "SELECT group_concat(session_id || '@' || linked_at_ms) FROM "
      "(SELECT * FROM chat_artifacts ORDER BY session_id)";
  const std::string project_links =
      "SELECT group_concat(project_id || '@' || linked_at_ms) FROM project_artifacts";
  EXPECT_EQ(db->value(chat_links), "chat_one@5");
  EXPECT_EQ(db->value(project_links), "project_p@5");

  db->exec(
      "UPDATE artifacts SET session_id='chat_two', verified_at_ms=9 WHERE "
      "artifact_id='artifact_a'");
  EXPECT_EQ(db->value(chat_links), "chat_one@5,chat_two@9");

  db->exec("UPDATE artifacts SET project_id=NULL WHERE artifact_id='artifact_a'");
  EXPECT_EQ(db->value(project_links), "NULL");

  db->exec("DELETE FROM chat_sessions WHERE session_id='chat_two'");
  EXPECT_EQ(db->value(chat_links), "chat_one@5");
  EXPECT_EQ(db->value("SELECT quote(session_id) FROM artifacts"), "NULL");

  db->exec("DELETE FROM projects WHERE project_id='project_p'");
  EXPECT_EQ(db->value("SELECT quote(project_id) FROM chat_sessions"), "NULL");
  EXPECT_EQ(db->value("SELECT count(*) FROM project_scratchpads"), "0");

  // A chat row that names a missing project is refused.
  EXPECT_NE(
      sqlite3_exec(db->raw(),
                   "INSERT INTO chat_sessions(session_id,project_id,title_source,title,"
                   "created_at_ms,updated_at_ms) VALUES('chat_x','project_gone','untitled','',1,1)",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
}

// A table made by an older script, and what the migrations must make of it.
struct OldTableCase {
  const char* name;
  const char* old_shape;  // the table and its rows, as an older opening left them
  const char* table;
  std::vector<std::string> columns_after;
  const char* probe;  // a query over the migrated rows
  const char* expected;
};

void PrintTo(const OldTableCase& c, std::ostream* out) { *out << c.name; }

const OldTableCase kOldTables[] = {
    {"agents_gain_a_nullable_avatar_tone_at_the_end",
     "CREATE TABLE agents (agent_id TEXT PRIMARY KEY, favorited INTEGER NOT NULL DEFAULT 0, "
     "archived_at_ms INTEGER, updated_at_ms INTEGER NOT NULL);"
     "INSERT INTO agents VALUES ('agent_a', 0, NULL, 1);",
     "agents",
     {"agent_id", "favorited", "archived_at_ms", "updated_at_ms", "avatar_tone"},
     "SELECT quote(avatar_tone) FROM agents",
     "NULL"},
    {"chat_sessions_gain_custom_name_from_user_titles_then_a_context_limit",
     "CREATE TABLE chat_sessions (session_id TEXT PRIMARY KEY, project_id TEXT, title_source TEXT "
     "NOT NULL, title TEXT NOT NULL, archived_at_ms INTEGER, updated_at_ms INTEGER NOT NULL);"
     "INSERT INTO chat_sessions VALUES ('chat_a', NULL, 'user', 'Named', NULL, 1),"
     "('chat_b', NULL, 'untitled', '', NULL, 1), ('chat_c', NULL, 'user', '   ', NULL, 1);",
     "chat_sessions",
     {"session_id", "project_id", "title_source", "title", "archived_at_ms", "updated_at_ms",
      "custom_name", "context_limit_tokens"},
     "SELECT group_concat(session_id || '=' || custom_name || '/' || quote(context_limit_tokens)) "
     "FROM (SELECT * FROM chat_sessions ORDER BY session_id)",
     "chat_a=1/NULL,chat_b=0/NULL,chat_c=0/NULL"},
    {"local_mcp_servers_gain_empty_launch_arguments",
     "CREATE TABLE local_mcp_servers (server_id TEXT PRIMARY KEY, enabled INTEGER NOT NULL, "
     "updated_at_ms INTEGER NOT NULL);"
     "INSERT INTO local_mcp_servers VALUES ('local_mcp_a', 1, 1);",
     "local_mcp_servers",
     {"server_id", "enabled", "updated_at_ms", "launch_arguments_json"},
     "SELECT launch_arguments_json FROM local_mcp_servers",
     "[]"},
    {"chat_attachments_gain_document_metadata",
     "CREATE TABLE chat_attachments (attachment_id TEXT PRIMARY KEY, session_id TEXT NOT NULL, "
     "turn_id TEXT, created_at_ms INTEGER NOT NULL);"
     "INSERT INTO chat_attachments VALUES ('attachment_a', 'chat_a', NULL, 1);",
     "chat_attachments",
     {"attachment_id", "session_id", "turn_id", "created_at_ms", "document_metadata_json"},
     "SELECT quote(document_metadata_json) FROM chat_attachments",
     "NULL"},
    {"workflow_routines_with_a_watchdog_condition_gain_only_its_state",
     "CREATE TABLE workflow_routines (routine_id TEXT PRIMARY KEY, watchdog_condition_json TEXT, "
     "active INTEGER NOT NULL, next_run_at_ms INTEGER);"
     "INSERT INTO workflow_routines VALUES ('routine_a', '{\"metric\":\"m\"}', 1, NULL);",
     "workflow_routines",
     {"routine_id", "watchdog_condition_json", "active", "next_run_at_ms", "watchdog_state_json"},
     "SELECT watchdog_condition_json || '|' || quote(watchdog_state_json) FROM workflow_routines",
     "{\"metric\":\"m\"}|NULL"},
    {"schedules_gain_the_local_time_zone",
     "CREATE TABLE schedules (schedule_id TEXT PRIMARY KEY, routine_id TEXT NOT NULL);"
     "INSERT INTO schedules VALUES ('schedule_a', 'routine_a');",
     "schedules",
     {"schedule_id", "routine_id", "timezone"},
     "SELECT timezone FROM schedules",
     "local"},
};

class OldTableTest : public SchemaTest, public testing::WithParamInterface<OldTableCase> {};

TEST_P(OldTableTest, MigrationsAddTheMissingColumnsOnceAndKeepTheRows) {
  const OldTableCase& c = GetParam();
  auto db = open();
  ASSERT_TRUE(db->exec(c.old_shape));

  ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));
  EXPECT_EQ(db->column_names(c.table), c.columns_after);
  EXPECT_EQ(db->value(c.probe), c.expected);

  const std::string cookie = db->value("PRAGMA schema_version");
  ASSERT_TRUE(prepare_schema(db->get(), kLaterOpeningMs));
  EXPECT_EQ(db->value("PRAGMA schema_version"), cookie);
  EXPECT_EQ(db->value(c.probe), c.expected);
  EXPECT_TRUE(verify_schema(db->get()));
}

INSTANTIATE_TEST_SUITE_P(Schema, OldTableTest, testing::ValuesIn(kOldTables),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(SchemaTest, CustomNameColumnNeverAppearsWithoutItsBackFill) {
  auto db = open();
  ASSERT_TRUE(db->exec(
      "CREATE TABLE chat_sessions (session_id TEXT PRIMARY KEY, project_id TEXT, title_source TEXT "
      "NOT NULL, title TEXT NOT NULL, archived_at_ms INTEGER, updated_at_ms INTEGER NOT NULL);"
      "INSERT INTO chat_sessions VALUES ('chat_a', NULL, 'user', 'Named', NULL, 1);"
      "CREATE TRIGGER refuse_back_fill BEFORE UPDATE ON chat_sessions "
      "BEGIN SELECT RAISE(ABORT, 'back-fill refused'); END;"));

  const auto refused = prepare_schema(db->get(), kFirstOpeningMs);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), NativeDataError::storage("back-fill refused"));
  EXPECT_EQ(db->column_names("chat_sessions"),
            (std::vector<std::string>{"session_id", "project_id", "title_source", "title",
                                      "archived_at_ms", "updated_at_ms"}));

  db->exec("DROP TRIGGER refuse_back_fill");
  ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));
  EXPECT_EQ(db->value("SELECT custom_name FROM chat_sessions"), "1");
}

// The part of a table definition after its name, which a rebuild must keep word for word.
std::string definition_body(KeyedDatabase& db, const std::string& table) {
  const std::string sql =
      db.value("SELECT sql FROM sqlite_master WHERE type='table' AND name='" + table + "'");
  return sql.substr(sql.find('('));
}

TEST_F(SchemaTest, OldAppearancePaletteIsRebuiltWithLightBecomingCreme) {
  std::string current_body;
  {
    auto fresh = open("fresh.sqlite");
    ASSERT_TRUE(prepare_schema(fresh->get(), kFirstOpeningMs));
    current_body = definition_body(*fresh, "profile_settings");
  }
  struct Case {
    const char* stored;
    const char* expected;
  };
  const Case cases[] = {{"light", "creme"},
                        {"dark", "dark"},
                        {"system", "system"},
                        {"cool", "cool"},
                        {"sepia", "cool"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    auto db = open(std::string("old-") + c.stored + ".sqlite");
    ASSERT_TRUE(db->exec(
        "CREATE TABLE profile_settings (singleton INTEGER PRIMARY KEY CHECK (singleton = 1), "
        "schema_version INTEGER NOT NULL CHECK (schema_version = 1), display_name TEXT, "
        "locale_id TEXT NOT NULL DEFAULT 'en-US', appearance TEXT NOT NULL DEFAULT 'cool' CHECK "
        "(appearance IN ('cool', 'light', 'dark', 'system', 'sepia')), cloud_permitted INTEGER NOT "
        "NULL DEFAULT 0 CHECK (cloud_permitted IN (0, 1)), default_provider_id TEXT, "
        "default_model_id TEXT, updated_at_ms INTEGER NOT NULL CHECK (updated_at_ms >= 0));"
        "INSERT INTO profile_settings VALUES (1, 1, 'Ada', 'de-DE', '" +
        std::string(c.stored) + "', 1, 'acme', 'acme-1', 77);"));

    ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));

    EXPECT_EQ(
        db->value("SELECT singleton || '|' || schema_version || '|' || display_name || '|' || "
                  "locale_id || '|' || appearance || '|' || cloud_permitted || '|' || "
                  "default_provider_id || '|' || default_model_id || '|' || updated_at_ms "
                  "FROM profile_settings"),
        std::string("1|1|Ada|de-DE|") + c.expected + "|1|acme|acme-1|77");
    EXPECT_EQ(definition_body(*db, "profile_settings"), current_body);
    EXPECT_EQ(db->value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'profile_settings_%'"),
              "0");
  }
}

TEST_F(SchemaTest, OldProjectDocumentFormatsAreWidenedAndTheirChunksKept) {
  auto db = open();
  ASSERT_TRUE(db->exec(
      "CREATE TABLE project_documents (document_id TEXT PRIMARY KEY, project_id TEXT NOT NULL, "
      "format TEXT NOT NULL CHECK (format IN ('pdf', 'xlsx', 'xls', 'docx', 'csv')), "
      "updated_at_ms INTEGER NOT NULL);"
      "CREATE TABLE project_document_chunks (chunk_id TEXT PRIMARY KEY, project_id TEXT NOT NULL, "
      "document_id TEXT NOT NULL REFERENCES project_documents(document_id) ON DELETE CASCADE, "
      "chunk_ordinal INTEGER NOT NULL, content TEXT NOT NULL, content_sha256 TEXT NOT NULL, "
      "lexical_terms_json TEXT NOT NULL, semantic_terms_json TEXT NOT NULL);"
      "CREATE TABLE project_document_chunk_figures (chunk_rowid INTEGER PRIMARY KEY, "
      "project_id TEXT NOT NULL, content_sha256 TEXT NOT NULL, lexical_term_count INTEGER NOT "
      "NULL);"
      "INSERT INTO project_documents VALUES ('project_document_a', 'project_p', 'csv', 1);"
      "INSERT INTO project_document_chunks VALUES ('project_chunk_a', 'project_p', "
      "'project_document_a', 0, 'Fee', 'digest', '[\"fee\"]', '[\"commercial_price\"]');"));

  ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));

  EXPECT_EQ(
      db->value("SELECT group_concat(chunk_id || '>' || document_id) FROM project_document_chunks"),
      "project_chunk_a>project_document_a");
  // The moved chunk is in the search index again.
  // The older figures table without ids and square sums is made again and filled.
  EXPECT_EQ(db->value("SELECT group_concat(project_id || '>' || lexical_term_count || '>' || "
                      "semantic_square_sum) FROM project_document_chunk_figures"),
            "project_p>1>1");
  EXPECT_EQ(db->value("SELECT count(*) FROM project_document_chunk_terms WHERE "
                      "project_document_chunk_terms MATCH 'semantic:commercial_price'"),
            "1");
  EXPECT_EQ(db->value("SELECT count(*) FROM sqlite_master WHERE type='index' AND "
                      "name='idx_project_documents_project' AND tbl_name='project_documents'"),
            "1");
  EXPECT_TRUE(
      db->exec("INSERT INTO project_documents VALUES ('project_document_b', 'project_p', "
               "'markdown', 2), ('project_document_c', 'project_p', 'text', 3)"));
  EXPECT_EQ(db->value("SELECT count(*) FROM sqlite_temp_master"), "0");
  EXPECT_EQ(db->value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'project_documents_%'"),
            "0");
  EXPECT_TRUE(verify_schema(db->get()));
}

// A version row this build does not own, written by hand into an otherwise empty file.
struct ForeignVersionCase {
  const char* name;
  std::int64_t version;
  const char* baseline;
};

void PrintTo(const ForeignVersionCase& c, std::ostream* out) { *out << c.name; }

const ForeignVersionCase kForeignVersions[] = {
    {"later_version", 2, "vask-zelk1-v0.1.12-5e0a7c3b91d24f68a0c7e2b4d9f1386c72ab40e9"},
    {"baseline_one_character_off", 1,
     "vask-zelk1-v0.1.12-5e0a7c3b91d24f68a0c7e2b4d9f1386c72ab40e8"},
    {"older_version", 0, "vask-zelk1-v0.1.12-5e0a7c3b91d24f68a0c7e2b4d9f1386c72ab40e9"},
};

class ForeignVersionTest : public SchemaTest,
                           public testing::WithParamInterface<ForeignVersionCase> {};

TEST_P(ForeignVersionTest, IsRefusedBeforeAnythingIsWritten) {
  const ForeignVersionCase& c = GetParam();
  {
    auto db = open();
    ASSERT_TRUE(db->exec(
        "CREATE TABLE zelk2_schema (singleton INTEGER PRIMARY KEY, schema_version INTEGER NOT "
        "NULL, source_baseline TEXT NOT NULL, created_at_ms INTEGER NOT NULL);"
        "INSERT INTO zelk2_schema VALUES (1, " +
        std::to_string(c.version) + ", '" + c.baseline + "', 5);"));
  }
  const std::string bytes_before = file_bytes(file());
  const NativeDataError unsupported =
      NativeDataError::make(kDataSchemaUnsupported, kSchemaUnsupportedDiagnostic);
  {
    auto db = open();
    const auto prepared = prepare_schema(db->get(), kFirstOpeningMs);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), unsupported);
    const auto verified = verify_schema(db->get());
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), unsupported);
  }
  EXPECT_EQ(file_bytes(file()), bytes_before);
}

INSTANTIATE_TEST_SUITE_P(Schema, ForeignVersionTest, testing::ValuesIn(kForeignVersions),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(SchemaTest, VersionTableLeftEmptyByAnInterruptedOpeningIsSeeded) {
  auto db = open();
  ASSERT_TRUE(db->exec(
      "CREATE TABLE zelk2_schema (singleton INTEGER PRIMARY KEY CHECK (singleton = 1), "
      "schema_version INTEGER NOT NULL CHECK (schema_version = 1), source_baseline TEXT NOT NULL, "
      "created_at_ms INTEGER NOT NULL CHECK (created_at_ms >= 0));"));

  ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));
  EXPECT_EQ(db->value("SELECT created_at_ms FROM zelk2_schema"), "1700000000000");
  EXPECT_TRUE(verify_schema(db->get()));
}

TEST_F(SchemaTest, VerificationReportsAMissingVersionRowAndAFailedIntegrityCheck) {
  {
    auto db = open();
    ASSERT_TRUE(prepare_schema(db->get(), kFirstOpeningMs));
    db->exec(
        "INSERT INTO projects(project_id,name,created_at_ms,updated_at_ms) "
        "VALUES('project_p','P',1,1);"
        "PRAGMA writable_schema=ON;"
        "UPDATE sqlite_master SET sql='CREATE INDEX idx_projects_updated ON projects(name)' "
        "WHERE name='idx_projects_updated';"
        "PRAGMA writable_schema=OFF;");
  }
  {
    auto db = open();
    const auto damaged = verify_schema(db->get());
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error(),
              NativeDataError::make(kDataIntegrityFailed,
                                    "row 1 missing from index idx_projects_updated"));

    db->exec("DELETE FROM zelk2_schema");
    const auto missing = verify_schema(db->get());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, kDataStorageFailed);
  }
}

}  // namespace
}  // namespace vask::data::store
