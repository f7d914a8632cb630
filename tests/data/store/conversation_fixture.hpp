// One store per test suite for the conversation tests (openings are slow), with a small provider
// catalog, raw SQL helpers and a counter that keeps operation ids unique across tests.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/store/conversation/conversation_session_writes.hpp"
#include "data/store/data_store.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/store_fixture.hpp"
#include "support/fake_keychain.hpp"
#include "support/provider_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::data {

inline void PrintTo(const NativeDataError& error, std::ostream* out) { *out << error.text(); }

}  // namespace vask::data

namespace vask::data::store::testing {

class ConversationStoreTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { open_store({}); }

  // Opens the suite's store with `options`; a suite that needs other options calls it from its
  // own SetUpTestSuite.
  static void open_store(StoreOptions options) {
    folder_ = std::make_unique<test_support::TempDir>();
    auto opened = DataStore::open_with_logger(folder_->path() / "data", nullptr,
                                              std::make_shared<test_support::FakeKeychain>(),
                                              std::move(options));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_ = std::make_unique<DataStore>(std::move(*opened));
  }

  static void TearDownTestSuite() {
    store_.reset();
    folder_.reset();
  }

  static const DataStore& store() { return *store_; }

  static std::vector<provider_catalog::CloudProviderDescriptor> catalog() {
    return {test_support::provider_offering("acme", {"acme-large", "acme-small"}),
            test_support::provider_offering("custom_lab", {"lab-1"})};
  }

  // A fresh operation id.
  static std::string op(std::string_view purpose = "op") {
    static int counter = 0;
    return std::string(purpose) + "-" + std::to_string(++counter);
  }

  // A new untitled automatic chat.
  static ChatSessionRecord new_chat() {
    auto created = create_chat_session(
        store(), CreateChatSessionRequest{op("chat"), {}, {}, {}, {}}, catalog());
    EXPECT_TRUE(created.has_value()) << created.error().text();
    return created ? created->value : ChatSessionRecord{};
  }

  static void exec(const std::string& sql) { store_test::execute_or_fail(store(), sql.c_str()); }

  // The first column of the first row of `sql` as text (integers printed), none when no row.
  static std::optional<std::string> scalar(const std::string& sql) {
    using Scalar = std::expected<std::optional<std::string>, NativeDataError>;
    Scalar read = with_connection(store(), [&](Connection& connection) -> Scalar {
      auto statement = connection.prepare(sql);
      if (!statement) return std::nullopt;
      auto row = statement->step();
      if (!row || !*row) return std::nullopt;
      if (auto number = statement->column_i64(0)) return std::to_string(*number);
      if (auto text = statement->column_text(0)) return *text;
      return std::nullopt;
    });
    return read ? *read : std::nullopt;
  }

  static std::string count(const std::string& from_where) {
    return scalar("SELECT count(*) FROM " + from_where).value_or("unreadable");
  }

  static inline std::unique_ptr<test_support::TempDir> folder_;
  static inline std::unique_ptr<DataStore> store_;
};

}  // namespace vask::data::store::testing
