// A store opened in a fresh folder for journal tests, with a small table of notes that the test
// bodies write, and readers for the table, the journal rows and the activity log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/store/data_store.hpp"
#include "data/store/internal/store_connection.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "foundation/json_reader.hpp"
#include "launch/activity_logger.hpp"
#include "support/fake_keychain.hpp"
#include "support/temp_dir.hpp"

namespace vask::data {

// Failures print the error's text rather than its bytes.
inline void PrintTo(const NativeDataError& error, std::ostream* out) { *out << error.text(); }

}  // namespace vask::data

namespace vask::data::store::testing {

struct Note {
  std::string id;
  std::string text;
  std::vector<std::string> tags;

  friend bool operator==(const Note&, const Note&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return open_record("Note", required(&Note::id, "id"), required(&Note::text, "text"),
                       required(&Note::tags, "tags"));
  }
};

class MutationStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launch::ActivityLogSettings settings;
    settings.data_root = dir_.path();
    settings.threshold = launch::ActivityLogLevel::debug;
    logger_ = launch::ActivityLogger::create(std::move(settings));
    auto opened = DataStore::open_with_logger(dir_.path(), logger_, keychain_);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_.emplace(std::move(*opened));
    exec("CREATE TABLE notes(id TEXT PRIMARY KEY, text TEXT NOT NULL)");
  }

  const DataStore& store() const { return *store_; }

  void exec(const char* sql) {
    auto connection = open_store_connection(*store_);
    ASSERT_TRUE(connection.has_value()) << connection.error().text();
    SqlStatus done = connection->execute_batch(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }

  // The first column of the first row of `sql` as text (integers are printed).
  std::optional<std::string> scalar(std::string_view sql, std::string_view key = {}) {
    auto connection = open_store_connection(*store_);
    if (!connection) return std::nullopt;
    SqlResult<Statement> statement = connection->prepare(sql);
    if (!statement) return std::nullopt;
    if (!key.empty() && !statement->bind_all(key)) return std::nullopt;
    SqlResult<bool> row = statement->step();
    if (!row || !*row) return std::nullopt;
    if (auto text = statement->column_text(0)) return *text;
    if (auto number = statement->column_i64(0)) return std::to_string(*number);
    return std::nullopt;
  }

  std::string count(std::string_view table) {
    return scalar("SELECT count(*) FROM " + std::string(table)).value_or("unreadable");
  }

  std::optional<std::string> note_text(std::string_view id) {
    return scalar("SELECT text FROM notes WHERE id=?1", id);
  }

  // A body that inserts (or replaces) the note `entity_id` with `text`, counting its runs.
  auto note_body(std::string text, int* runs) {
    return [text = std::move(text), runs](const MutationContext& context)
               -> std::expected<Note, NativeDataError> {
      ++*runs;
      SqlResult<Statement> insert =
          context.connection.prepare("INSERT OR REPLACE INTO notes(id, text) VALUES(?1, ?2)");
      if (!insert) return std::unexpected(insert.error().storage());
      SqlStatus done = insert->bind_all(context.entity_id, std::string_view(text));
      if (done) done = insert->execute();
      if (!done) return std::unexpected(done.error().storage());
      return Note{std::string(context.entity_id), text, {"b", "a"}};
    };
  }

  MutationOutcome<Note> write_note(std::string_view operation_id, const foundation::Json& request,
                                   std::string text, int* runs) {
    return mutate<Note>(store(), operation_id, "note.create", "note", request,
                        note_body(std::move(text), runs));
  }

  // The activity log's events, each as its parsed line.
  std::vector<foundation::Json> activity_events() {
    std::vector<foundation::Json> events;
    std::ifstream log(logger_->current_log_path());
    for (std::string line; std::getline(log, line);) {
      if (auto event = foundation::read_json(line)) events.push_back(std::move(*event));
    }
    return events;
  }

  test_support::TempDir dir_;
  std::shared_ptr<test_support::FakeKeychain> keychain_ =
      std::make_shared<test_support::FakeKeychain>();
  std::shared_ptr<launch::ActivityLogger> logger_;
  std::optional<DataStore> store_;
};

}  // namespace vask::data::store::testing
