#include "data/store/local_models/local_model_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/store/internal/store_connection.hpp"
#include "data/store/store_fixture.hpp"
#include "foundation/file_digest.hpp"

namespace vask::data::store::local_model_store {
namespace {

using model_registry::InspectedLocalModel;
using model_registry::LocalModelRecord;
using model_registry::LocalModelState;

constexpr std::string_view kBuiltIn = "gemma-4-e2b-it-qat-q4_0";

class LocalModelStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_.emplace(std::move(*opened));
  }

  // Writes `file_name` with `content` and inspects it as model supply would.
  InspectedLocalModel inspected(const std::string& id, const std::string& file_name,
                                const std::string& display_name, std::int64_t added_at,
                                const std::string& content = "") {
    const auto path = files_.path() / file_name;
    std::ofstream(path, std::ios::binary) << (content.empty() ? "GGUF " + file_name : content);
    return inspection_of(id, path, display_name, added_at);
  }

  // The file at `path` inspected as model supply would.
  static InspectedLocalModel inspection_of(const std::string& id,
                                           const std::filesystem::path& path,
                                           const std::string& display_name,
                                           std::int64_t added_at) {
    struct stat metadata {};
    EXPECT_EQ(::stat(path.c_str(), &metadata), 0);
    InspectedLocalModel model;
    model.model_id = id;
    model.display_name = display_name;
    model.architecture = "llama";
    model.canonical_path = path;
    model.sha256 = foundation::sha256_file_hex(path).value();
    model.byte_length = static_cast<std::uint64_t>(metadata.st_size);
    model.device = static_cast<std::int64_t>(metadata.st_dev);
    model.inode = metadata.st_ino;
    model.modified_seconds = metadata.st_mtim.tv_sec;
    model.modified_nanoseconds = metadata.st_mtim.tv_nsec;
    model.added_at_ms = added_at;
    model.verified_at_ms = added_at;
    return model;
  }

  LocalModelRecord add(const InspectedLocalModel& model) {
    auto stored = upsert_local_model(*store_, model);
    EXPECT_TRUE(stored.has_value()) << stored.error().text();
    return stored.value_or(LocalModelRecord{});
  }

  std::vector<LocalModelRecord> listing() {
    auto listed = list_local_models(*store_);
    EXPECT_TRUE(listed.has_value()) << listed.error().text();
    return listed.value_or(std::vector<LocalModelRecord>{});
  }

  // The ids of the listing, with "*" after each default.
  std::vector<std::string> ids_and_marks() {
    std::vector<std::string> ids;
    for (const LocalModelRecord& record : listing()) {
      ids.push_back(record.model_id + (record.is_default ? "*" : ""));
    }
    return ids;
  }

  void execute(const std::string& sql) { store_test::execute_or_fail(*store_, sql.c_str()); }

  std::vector<std::string> chat_models() {
    std::vector<std::string> models;
    auto connection = open_store_connection(*store_);
    auto statement =
        connection->prepare("SELECT coalesce(model_id, '') FROM chat_sessions ORDER BY session_id");
    while (statement->step().value_or(false)) models.push_back(statement->column_text(0).value());
    return models;
  }

  void add_chats_using(const std::string& model_id, int count) {
    for (int index = 0; index < count; ++index) {
      execute("INSERT INTO chat_sessions (session_id, title_source, title, provider_id, model_id, "
              "created_at_ms, updated_at_ms) VALUES ('chat_" + model_id.substr(12, 4) +
              std::to_string(index) + "', 'untitled', '', NULL, '" + model_id + "', 1, 1)");
    }
  }

  store_test::StoreRoot root_;
  test_support::TempDir files_;
  std::optional<DataStore> store_;
};

const std::string kA = "local_model_aaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kB = "local_model_bbbbbbbbbbbbbbbbbbbbbbbb";
const std::string kC = "local_model_cccccccccccccccccccccccc";

TEST_F(LocalModelStoreTest, AnEmptyRegistryListsTheBuiltInModelAsDefault) {
  const std::vector<LocalModelRecord> listed = listing();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], model_registry::built_in_record());
  EXPECT_TRUE(listed[0].is_default);
  auto binding = default_local_model(*store_);
  ASSERT_TRUE(binding.has_value());
  EXPECT_TRUE(binding->built_in);
}

TEST_F(LocalModelStoreTest, TheFirstRegisteredFileTakesTheDefaultAndTheListingIsOrdered) {
  const LocalModelRecord first = add(inspected(kB, "b.gguf", "zeta", 10));
  EXPECT_TRUE(first.is_default);
  EXPECT_EQ(first.state, LocalModelState::ready);
  EXPECT_FALSE(first.built_in);
  EXPECT_FALSE(add(inspected(kC, "c.gguf", "Alpha", 20)).is_default);
  EXPECT_FALSE(add(inspected(kA, "a.gguf", "beta", 30)).is_default);
  add_chats_using(kC, 2);
  execute("INSERT INTO chat_sessions (session_id, title_source, title, provider_id, model_id, "
          "created_at_ms, updated_at_ms) VALUES ('chat_cloud', 'untitled', '', 'openai', '" +
          kC + "', 1, 1)");

  EXPECT_EQ(ids_and_marks(), (std::vector<std::string>{std::string(kBuiltIn), kB + "*", kC, kA}));
  EXPECT_EQ(listing()[2].assignment_count, 2u);

  auto binding = default_local_model(*store_);
  ASSERT_TRUE(binding.has_value()) << binding.error().text();
  EXPECT_EQ(binding->model_id, kB);
  EXPECT_EQ(binding->canonical_path, files_.path() / "b.gguf");
}

TEST_F(LocalModelStoreTest, AFileRegisteredAfterTheBuiltInWasChosenBecomesTheDefault) {
  add(inspected(kA, "a.gguf", "A", 10));
  auto built_in = set_default_local_model(*store_, kBuiltIn);
  ASSERT_TRUE(built_in.has_value());
  EXPECT_TRUE(built_in->is_default);
  EXPECT_EQ(ids_and_marks(), (std::vector<std::string>{std::string(kBuiltIn) + "*", kA}));

  add(inspected(kB, "b.gguf", "B", 20));
  EXPECT_EQ(ids_and_marks(), (std::vector<std::string>{std::string(kBuiltIn), kB + "*", kA}));
}

TEST_F(LocalModelStoreTest, RegisteringAKnownIdKeepsNameTimeAndMarkAndTakesTheNewFile) {
  add(inspected(kA, "a.gguf", "A", 10));
  ASSERT_TRUE(rename_local_model(*store_, kA, "My model").has_value());
  InspectedLocalModel again = inspected(kA, "moved.gguf", "ignored", 50, "other bytes");
  const LocalModelRecord stored = add(again);
  EXPECT_EQ(stored.display_name, "My model");
  EXPECT_EQ(stored.added_at_ms, 10);
  EXPECT_EQ(stored.verified_at_ms, 50);
  EXPECT_TRUE(stored.is_default);
  EXPECT_EQ(stored.byte_length, again.byte_length);
  auto binding = resolve_local_model(*store_, kA);
  ASSERT_TRUE(binding.has_value()) << binding.error().text();
  EXPECT_EQ(binding->canonical_path, again.canonical_path);
}

TEST_F(LocalModelStoreTest, TheListedStateFollowsTheFileMetadata) {
  add(inspected(kA, "a.gguf", "A", 10));
  add(inspected(kB, "b.gguf", "B", 20));
  const auto touched = files_.path() / "a.gguf";
  std::filesystem::last_write_time(touched, std::filesystem::last_write_time(touched) +
                                                std::chrono::seconds(5));
  std::filesystem::remove(files_.path() / "b.gguf");

  const std::vector<LocalModelRecord> listed = listing();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].state, LocalModelState::changed);
  EXPECT_EQ(listed[2].state, LocalModelState::missing);

  // A touched file with the same bytes still verifies; a missing default does not fall back.
  EXPECT_TRUE(resolve_local_model(*store_, kA).has_value());
  ASSERT_TRUE(set_default_local_model(*store_, kA).has_value());
  std::filesystem::remove(touched);
  auto binding = default_local_model(*store_);
  ASSERT_FALSE(binding.has_value());
  EXPECT_EQ(binding.error().code, "local_model_missing");
}

TEST_F(LocalModelStoreTest, RenamingTheBuiltInModelKeepsOneOverrideRow) {
  ASSERT_TRUE(rename_local_model(*store_, kBuiltIn, "First").has_value());
  auto renamed = rename_local_model(*store_, kBuiltIn, "Second");
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->display_name, "Second");
  EXPECT_TRUE(renamed->built_in);
  EXPECT_EQ(listing()[0].display_name, "Second");
  auto connection = open_store_connection(*store_);
  auto rows = connection->prepare("SELECT count(*) FROM local_model_display_names");
  ASSERT_TRUE(rows->step().value_or(false));
  EXPECT_EQ(rows->column_i64(0).value(), 1);
}

TEST_F(LocalModelStoreTest, WritersRefuseUnknownAndBadInput) {
  add(inspected(kA, "a.gguf", "A", 10));
  add(inspected(kB, "b.gguf", "B", 20));
  std::filesystem::resize_file(files_.path() / "b.gguf", 2);
  struct Case {
    std::string name;
    std::expected<LocalModelRecord, NativeDataError> outcome;
    std::string code;
    std::string diagnostic;
  };
  const InspectedLocalModel other = inspected(kC, "c.gguf", "C", 30);
  InspectedLocalModel same_path_as_a = other;
  same_path_as_a.canonical_path = files_.path() / "a.gguf";
  const Case cases[] = {
      {"rename unknown", rename_local_model(*store_, kC, "C"), "data_not_found",
       "local_model record was not found"},
      {"rename to a blank name", rename_local_model(*store_, kA, "  "), "data_storage_failed", ""},
      {"default unknown", set_default_local_model(*store_, kC), "data_not_found",
       "local_model record was not found"},
      {"default changed file", set_default_local_model(*store_, kB), "local_model_changed",
       "the registered local model no longer matches its verified digest"},
      {"replace built-in", replace_local_model(*store_, kBuiltIn, other), "local_model_builtin",
       "replace the built-in assistant from the System section"},
      {"replace unknown", replace_local_model(*store_, kC, other), "data_not_found",
       "local_model record was not found"},
      {"replace with another row's file", replace_local_model(*store_, kB, same_path_as_a),
       "local_model_duplicate", "the replacement is already registered as another model"},
      {"reverify changed file", reverify_local_model(*store_, kB), "local_model_changed",
       "the registered local model no longer matches its verified digest"},
      {"reverify unknown", reverify_local_model(*store_, kC), "data_not_found",
       "local_model record was not found"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.outcome.has_value()) << c.name;
    EXPECT_EQ(c.outcome.error().code, c.code) << c.name;
    if (!c.diagnostic.empty()) {
      EXPECT_EQ(c.outcome.error().diagnostic, c.diagnostic) << c.name;
    }
  }
  EXPECT_EQ(ids_and_marks(), (std::vector<std::string>{std::string(kBuiltIn), kA + "*", kB}));
  EXPECT_EQ(listing()[1].display_name, "A");
}

TEST_F(LocalModelStoreTest, ReplacingKeepsTheIdRegistrationAndMark) {
  add(inspected(kA, "a.gguf", "A", 10));
  const InspectedLocalModel next = inspected(kC, "next.gguf", "Next", 40, "new weights");
  auto replaced = replace_local_model(*store_, kA, next);
  ASSERT_TRUE(replaced.has_value()) << replaced.error().text();
  EXPECT_EQ(replaced->model_id, kA);
  EXPECT_EQ(replaced->display_name, "Next");
  EXPECT_EQ(replaced->added_at_ms, 10);
  EXPECT_EQ(replaced->verified_at_ms, 40);
  EXPECT_TRUE(replaced->is_default);
  auto binding = resolve_local_model(*store_, kA);
  ASSERT_TRUE(binding.has_value()) << binding.error().text();
  EXPECT_EQ(binding->sha256, next.sha256);
}

TEST_F(LocalModelStoreTest, ReverifyStampsTheTimeAndLeavesTheBuiltInUntouched) {
  add(inspected(kA, "a.gguf", "A", 10));
  auto verified = reverify_local_model(*store_, kA);
  ASSERT_TRUE(verified.has_value()) << verified.error().text();
  EXPECT_GT(verified->verified_at_ms, 10);
  auto built_in = reverify_local_model(*store_, kBuiltIn);
  ASSERT_TRUE(built_in.has_value());
  EXPECT_TRUE(built_in->built_in);
  EXPECT_EQ(built_in->verified_at_ms, 0);
}

TEST_F(LocalModelStoreTest, ReverifyingATouchedFileWithTheSameBytesListsItReadyAgain) {
  add(inspected(kA, "a.gguf", "A", 10));
  const auto path = files_.path() / "a.gguf";
  const auto written = std::filesystem::last_write_time(path);
  std::filesystem::last_write_time(path, written + std::chrono::seconds(3));
  const auto listed_state = [&] {
    for (const LocalModelRecord& model : listing()) {
      if (model.model_id == kA) return model.state;
    }
    return LocalModelState::missing;
  };
  ASSERT_EQ(listed_state(), LocalModelState::changed);

  auto verified = reverify_local_model(*store_, kA);
  ASSERT_TRUE(verified.has_value()) << verified.error().text();
  EXPECT_EQ(verified->state, LocalModelState::ready);
  EXPECT_EQ(listed_state(), LocalModelState::ready);
}

TEST_F(LocalModelStoreTest, ResolvingReadsAnUnchangedFileOnceAndReverifyingReadsItAgain) {
  // Installed with the system long ago: a file written just now is read on every check.
  const std::filesystem::path settled = "/bin/sh";
  add(inspection_of(kA, settled, "Shell", 10));
  foundation::FileDigestCache& digests = foundation::model_file_digests();
  const std::uint64_t before = digests.files_read();
  for (int use = 0; use < 3; ++use) {
    auto binding = resolve_local_model(*store_, kA);
    ASSERT_TRUE(binding.has_value()) << binding.error().text();
  }
  EXPECT_EQ(digests.files_read(), before + 1);
  auto verified = reverify_local_model(*store_, kA);
  ASSERT_TRUE(verified.has_value()) << verified.error().text();
  EXPECT_EQ(digests.files_read(), before + 2);
  ASSERT_TRUE(resolve_local_model(*store_, kA).has_value());
  EXPECT_EQ(digests.files_read(), before + 2);
}

TEST_F(LocalModelStoreTest, RemovingPassesTheMarkAndMovesDependants) {
  // Each case starts from A (the default, oldest), C and B registered in that order, one chat on
  // C and `chats` chats on the removed id.
  struct Case {
    std::string name;
    std::string removed;
    std::optional<std::string> replacement;
    int chats;
    bool deleted;
    std::vector<std::string> listed;
    std::vector<std::string> chat_models;
  };
  const std::string built_in(kBuiltIn);
  const std::string gone = "local_model_gone";
  const Case cases[] = {
      {"default without replacement marks the oldest", kA, std::nullopt, 0, true,
       {built_in, kC + "*", kB}, {kC}},
      {"the built-in replacement clears every mark", kA, built_in, 2, true,
       {built_in + "*", kB, kC}, {built_in, built_in, kC}},
      {"a registered replacement takes the mark", kA, kB, 2, true, {built_in, kB + "*", kC},
       {kB, kB, kC}},
      {"itself as replacement counts as none", kB, kB, 0, true, {built_in, kA + "*", kC}, {kC}},
      {"an absent row still moves its dependants", gone, built_in, 1, false,
       {built_in, kA + "*", kB, kC}, {kC, built_in}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execute("DELETE FROM chat_sessions");
    execute("DELETE FROM local_models");
    add(inspected(kA, "a.gguf", "A", 10));
    add(inspected(kC, "c.gguf", "C", 20));
    add(inspected(kB, "b.gguf", "B", 30));
    add_chats_using(kC, 1);
    add_chats_using(c.removed, c.chats);

    std::optional<std::string_view> replacement;
    if (c.replacement) replacement = *c.replacement;
    auto removed = remove_local_model(*store_, c.removed, replacement);
    ASSERT_TRUE(removed.has_value()) << removed.error().text();
    EXPECT_EQ(*removed, c.deleted);
    EXPECT_EQ(ids_and_marks(), c.listed);
    EXPECT_EQ(chat_models(), c.chat_models);
  }
}

TEST_F(LocalModelStoreTest, RemovingRefusesTheBuiltInAModelInUseAndABrokenReplacement) {
  add(inspected(kA, "a.gguf", "A", 10));
  add(inspected(kB, "b.gguf", "B", 20));
  add_chats_using(kA, 1);
  std::filesystem::remove(files_.path() / "b.gguf");

  auto built_in = remove_local_model(*store_, kBuiltIn, std::nullopt);
  auto in_use = remove_local_model(*store_, kA, std::nullopt);
  auto broken = remove_local_model(*store_, kA, std::string_view(kB));
  ASSERT_FALSE(built_in.has_value());
  ASSERT_FALSE(in_use.has_value());
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(built_in.error().code, "local_model_builtin");
  EXPECT_EQ(built_in.error().diagnostic, "the built-in model cannot be removed");
  EXPECT_EQ(in_use.error().code, "local_model_in_use");
  EXPECT_EQ(in_use.error().diagnostic, "choose a replacement for chats and agents using this model");
  EXPECT_EQ(broken.error().code, "local_model_missing");
  EXPECT_EQ(ids_and_marks(), (std::vector<std::string>{std::string(kBuiltIn), kA + "*", kB}));
  EXPECT_EQ(chat_models(), std::vector<std::string>{kA});
}

TEST_F(LocalModelStoreTest, APoisonedWriteLockIsTheRegistrysLockFailure) {
  try {
    auto held = store_->write_lock().lock();
    ASSERT_TRUE(held);
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  auto renamed = rename_local_model(*store_, kBuiltIn, "Name");
  ASSERT_FALSE(renamed.has_value());
  EXPECT_EQ(renamed.error().code, "data_lock_failed");
  EXPECT_EQ(renamed.error().diagnostic, "model registry lock unavailable");
}

}  // namespace
}  // namespace vask::data::store::local_model_store
