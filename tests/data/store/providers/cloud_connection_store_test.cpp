#include "data/store/providers/cloud_connection_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/store/internal/store_connection.hpp"
#include "data/store/providers/provider_store.hpp"
#include "data/store/store_fixture.hpp"
#include "foundation/file_digest.hpp"

namespace vask::data::store::cloud_connection_store {
namespace {

using model_registry::ModelDependencySummary;
using Binding = std::pair<std::optional<std::string>, std::optional<std::string>>;

const std::string kDigest(64, 'a');
constexpr std::string_view kBuiltIn = "gemma-4-e2b-it-qat-q4_0";
constexpr std::string_view kRegistered = "local_model_0123456789abcdef01234567";
constexpr std::string_view kMarked = "local_model_fedcba9876543210fedcba98";

// A store where two agents and three chats use "openai", one agent and one chat use "anthropic",
// the profile default is openai's model and two local models are registered, kMarked the default.
class ReassignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_.emplace(std::move(*opened));
    connect("openai", "gpt-5.4");
    connect("anthropic", "claude-sonnet-5");
    register_model(kRegistered, "registered.gguf", false);
    register_model(kMarked, "marked.gguf", true);
    execute(
        "INSERT INTO agents (agent_id, name, instructions, provider_id, model_id, created_at_ms, "
        "updated_at_ms) VALUES "
        "('agent_t1', 'One', 'Help.', 'openai', 'gpt-5.4', 1, 1), "
        "('agent_t2', 'Two', 'Help.', 'openai', 'gpt-5.4-mini', 1, 1), "
        "('agent_t3', 'Three', 'Help.', 'anthropic', 'claude-sonnet-5', 1, 1)");
    execute(
        "INSERT INTO chat_sessions (session_id, title_source, title, provider_id, model_id, "
        "created_at_ms, updated_at_ms) VALUES "
        "('chat_t1', 'untitled', '', 'openai', 'gpt-5.4', 1, 1), "
        "('chat_t2', 'untitled', '', 'openai', 'gpt-5.4', 1, 1), "
        "('chat_t3', 'untitled', '', 'openai', 'gpt-5.2', 1, 1), "
        "('chat_t4', 'untitled', '', 'anthropic', 'claude-sonnet-5', 1, 1)");
    execute(
        "UPDATE profile_settings SET default_provider_id = 'openai', "
        "default_model_id = 'gpt-5.4'");
  }

  void connect(const std::string& provider, const std::string& model) {
    auto connected = upsert_cloud_model_connection(*store_, provider, model, kDigest);
    ASSERT_TRUE(connected.has_value()) << connected.error().text();
  }

  void execute(const std::string& sql) {
    auto connection = open_store_connection(*store_);
    ASSERT_TRUE(connection.has_value());
    store_test::execute_or_fail(*connection, sql.c_str());
  }

  void register_model(std::string_view model_id, const std::string& file_name, bool is_default) {
    const auto path = files_.path() / file_name;
    std::ofstream(path, std::ios::binary) << "GGUF weights of " << model_id;
    auto digest = foundation::sha256_file_hex(path);
    ASSERT_TRUE(digest.has_value());
    execute(
        "INSERT INTO local_models (model_id, display_name, architecture, canonical_path, "
        "byte_length, sha256, device, inode, modified_seconds, modified_nanoseconds, is_default, "
        "added_at_ms, verified_at_ms) VALUES ('" +
        std::string(model_id) + "', 'Model', 'llama', '" + path.string() + "', 10, '" + *digest +
        "', 0, 0, 0, 0, " + (is_default ? "1" : "0") + ", 1, 1)");
  }

  // The provider and model of the test's agents, then of its chats, in id order.
  std::vector<Binding> bindings() {
    return column_pairs(
        "SELECT provider_id, model_id FROM (SELECT 0 AS k, agent_id AS id, provider_id, "
        "model_id FROM agents WHERE agent_id GLOB 'agent_t*' UNION ALL SELECT 1, session_id, "
        "provider_id, model_id FROM chat_sessions) ORDER BY k, id");
  }

  Binding profile_default() {
    return column_pairs("SELECT default_provider_id, default_model_id FROM profile_settings").at(0);
  }

  std::vector<std::string> marked_local_models() {
    std::vector<std::string> marked;
    for (auto& [id, unused] :
         column_pairs("SELECT model_id, NULL FROM local_models WHERE is_default = 1")) {
      marked.push_back(id.value_or(""));
    }
    return marked;
  }

  ModelDependencySummary dependants(const std::string& provider_id) {
    auto connection = open_store_connection(*store_);
    auto summary = cloud_provider_dependencies(*connection, provider_id);
    EXPECT_TRUE(summary.has_value());
    return summary.value_or(ModelDependencySummary{});
  }

  std::vector<Binding> column_pairs(const char* sql) {
    std::vector<Binding> rows;
    auto connection = open_store_connection(*store_);
    auto statement = connection->prepare(sql);
    EXPECT_TRUE(statement.has_value());
    while (statement->step().value_or(false)) {
      rows.emplace_back(statement->column_optional_text(0).value(),
                        statement->column_optional_text(1).value());
    }
    return rows;
  }

  store_test::StoreRoot root_;
  test_support::TempDir files_;
  std::optional<DataStore> store_;
};

const ModelDependencySummary kOpenAiBefore{2, 3, true};

TEST_F(ReassignTest, ALocalReplacementTakesAgentsChatsAndTheProfileDefault) {
  auto moved = reassign_cloud_provider_dependencies(*store_, "openai", std::nullopt, kRegistered);
  ASSERT_TRUE(moved.has_value()) << moved.error().text();
  EXPECT_EQ(*moved, kOpenAiBefore);

  const Binding local{std::nullopt, std::string(kRegistered)};
  const Binding anthropic{"anthropic", "claude-sonnet-5"};
  EXPECT_EQ(bindings(),
            (std::vector<Binding>{local, local, anthropic, local, local, local, anthropic}));
  EXPECT_EQ(profile_default(), (Binding{std::nullopt, std::nullopt}));
  EXPECT_EQ(marked_local_models(), std::vector<std::string>{std::string(kRegistered)});
  EXPECT_EQ(dependants("openai"), ModelDependencySummary{});
  EXPECT_TRUE(remove_cloud_model_connection(*store_, "openai").has_value());
}

TEST_F(ReassignTest, TheBuiltInModelAsReplacementLeavesNoRegisteredModelMarked) {
  auto moved = reassign_cloud_provider_dependencies(*store_, "openai", std::nullopt, kBuiltIn);
  ASSERT_TRUE(moved.has_value()) << moved.error().text();
  EXPECT_EQ(*moved, kOpenAiBefore);
  EXPECT_EQ(bindings().front(), (Binding{std::nullopt, std::string(kBuiltIn)}));
  EXPECT_EQ(profile_default(), (Binding{std::nullopt, std::nullopt}));
  EXPECT_TRUE(marked_local_models().empty());
}

TEST_F(ReassignTest, ACloudReplacementTakesTheDefaultAndLeavesLocalModelsAlone) {
  auto moved = reassign_cloud_provider_dependencies(*store_, "anthropic",
                                                    std::string_view("openai"), "gpt-5.2");
  ASSERT_TRUE(moved.has_value()) << moved.error().text();
  EXPECT_EQ(*moved, (ModelDependencySummary{1, 1, false}));
  EXPECT_EQ(dependants("openai"), (ModelDependencySummary{3, 4, true}));
  EXPECT_EQ(profile_default(), (Binding{"openai", "gpt-5.4"}));

  auto back = reassign_cloud_provider_dependencies(*store_, "openai", std::string_view("anthropic"),
                                                   "claude-opus-5");
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, (ModelDependencySummary{3, 4, true}));
  const Binding anthropic{"anthropic", "claude-opus-5"};
  EXPECT_EQ(bindings(), std::vector<Binding>(7, anthropic));
  EXPECT_EQ(profile_default(), anthropic);
  EXPECT_EQ(marked_local_models(), std::vector<std::string>{std::string(kMarked)});
}

TEST_F(ReassignTest, RefusedReplacementsMoveNothing) {
  auto custom = provider_store::upsert_custom_cloud_provider(
      *store_, "Own", "http://127.0.0.1:8080/v1", {"own-model"});
  ASSERT_TRUE(custom.has_value()) << custom.error().text();
  connect(custom->provider_id, "own-model");
  std::filesystem::resize_file(files_.path() / "registered.gguf", 3);

  struct Case {
    std::string name;
    std::string provider;
    std::optional<std::string> replacement;
    std::string model;
    std::string code;
    std::string diagnostic;
  };
  const Case cases[] = {
      {"same provider", "openai", "openai", "gpt-5.2", "cloud_model_replacement_invalid",
       "choose a model from another service or from this computer"},
      {"not connected", "openai", "mistral", "mistral-large-latest",
       "cloud_model_replacement_unavailable",
       "connect the replacement cloud service before using it"},
      {"model of another provider", "openai", "anthropic", "gpt-5.4",
       "cloud_model_identity_invalid",
       "the replacement model does not belong to the selected cloud service"},
      {"custom provider", "openai", custom->provider_id, "own-model",
       "cloud_model_provider_invalid", "unknown cloud service"},
      {"unknown local model", "openai", std::nullopt, "local_model_000000000000000000000000",
       "data_not_found", "local_model record was not found"},
      {"changed local model", "openai", std::nullopt, std::string(kRegistered),
       "local_model_changed", "the registered local model no longer matches its verified digest"},
      {"provider not connected", "deepseek", std::nullopt, std::string(kBuiltIn), "data_not_found",
       "cloud_model_connection record was not found"},
  };
  const std::vector<Binding> before = bindings();
  for (const Case& c : cases) {
    auto refused = reassign_cloud_provider_dependencies(
        *store_, c.provider,
        c.replacement ? std::optional<std::string_view>(*c.replacement) : std::nullopt, c.model);
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error().code, c.code) << c.name;
    EXPECT_EQ(refused.error().diagnostic, c.diagnostic) << c.name;
    EXPECT_EQ(bindings(), before) << c.name;
    EXPECT_EQ(profile_default(), (Binding{"openai", "gpt-5.4"})) << c.name;
    EXPECT_EQ(marked_local_models(), std::vector<std::string>{std::string(kMarked)}) << c.name;
  }
}

TEST_F(ReassignTest, ListingPutsTheLatestVerificationFirstWithItsDependants) {
  execute("UPDATE cloud_model_connections SET verified_at_ms = 500, created_at_ms = 100");
  auto listed = list_cloud_model_connections(*store_);
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ(listed->at(0).provider_id, "anthropic") << "equal times order by provider id";
  EXPECT_EQ(listed->at(1).provider_id, "openai");
  EXPECT_EQ(listed->at(1).assignment_count, 6u);
  EXPECT_TRUE(listed->at(1).is_default);
  EXPECT_EQ(listed->at(0).assignment_count, 2u);
  EXPECT_FALSE(listed->at(0).is_default);

  connect("openai", "gpt-5.2");
  listed = list_cloud_model_connections(*store_);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->at(0).provider_id, "openai");
  EXPECT_EQ(listed->at(0).verified_model_id, "gpt-5.2");
  EXPECT_EQ(listed->at(0).created_at_ms, 100);

  execute("DELETE FROM cloud_model_connections");
  listed = list_cloud_model_connections(*store_);
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty());
}

}  // namespace
}  // namespace vask::data::store::cloud_connection_store
