#include "commands/cloud_commands.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog_sync/catalog_signer.hpp"
#include "credentials/credential_backend.hpp"
#include "data/store/store_fixture.hpp"
#include "desktop/application.hpp"
#include "foundation/json_writer.hpp"
#include "provider_catalog/built_in_providers.hpp"
#include "startup/startup_store.hpp"
#include "support/fake_keychain.hpp"
#include "support/loopback_server.hpp"
#include "support/eventually.hpp"
#include "support/startup_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::commands {
namespace {

using foundation::Json;
using test_support::LoopbackServer;
using test_support::ScriptedReply;

const std::vector<std::string> kCommands = {
    "get_cloud_provider_catalog",  "sync_cloud_provider_catalog",
    "connect_cloud_provider",      "connect_custom_provider",
    "verify_saved_cloud_provider", "delete_cloud_provider_credential",
    "get_cloud_model_dependencies", "reassign_cloud_model_dependencies"};

class CloudCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = data_root_.open();
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(test_support::write_completed_setup_state(startup_root_.path()).has_value());
    auto directory = std::make_shared<provider_catalog::BuiltInProviderDirectory>();
    const auto handle = app_.handle();
    ASSERT_TRUE(handle.manage(std::make_shared<data::store::DataStore>(std::move(*opened))));
    ASSERT_TRUE(
        handle.manage(std::make_shared<startup::StartupStore>(startup_root_.path(), directory)));
    ASSERT_TRUE(
        handle.manage(std::make_shared<credentials::CredentialBackend>(keychain_, directory)));
    CloudCommandSettings settings;
    settings.catalog = {server_.origin(), signer_.public_key_hex()};
    settings.built_in_origin_override = server_.origin();
    ASSERT_TRUE(register_cloud_commands(app_.commands(), settings));
    ASSERT_TRUE(app_.permissions().define("cloud", kCommands));
    ASSERT_TRUE(app_.permissions().grant("main", "cloud"));
  }

  data::store::store_test::StoreRoot data_root_;
  test_support::TempDir startup_root_;
  std::shared_ptr<test_support::FakeKeychain> keychain_ =
      std::make_shared<test_support::FakeKeychain>();
  LoopbackServer server_;
  catalog_sync::testing::CatalogSigner signer_;
  desktop::Application app_;
};

TEST_F(CloudCommandsTest, CommandsAnswerWithTheirRecordsAndErrors) {
  server_.serve("/v1/chat/completions", [] {
    ScriptedReply reply;
    reply.pieces = {R"({"choices":[{}]})"};
    return reply;
  }());
  const Json connect = {
      {"providerId", "openai"}, {"modelId", "gpt-5.4"}, {"apiKey", "sk-dispatch-0123456789abcdef"}};
  auto connected = app_.invoke("main", "connect_cloud_provider", connect);
  ASSERT_TRUE(connected.has_value()) << connected.error();
  EXPECT_EQ((*connected)["status"], "verified");

  auto refused = app_.invoke("main", "connect_cloud_provider",
                             Json{{"providerId", "openai"},
                                  {"modelId", "gpt-0"},
                                  {"apiKey", "sk-dispatch-0123456789abcdef"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(foundation::write_compact_json(refused.error()),
            R"({"code":"unsupported_provider_or_model","providerId":"openai","modelId":"gpt-0",)"
            R"("diagnostic":"model identifier is not available for this provider"})");

  auto dependants =
      app_.invoke("main", "get_cloud_model_dependencies", Json{{"providerId", "openai"}});
  ASSERT_TRUE(dependants.has_value());
  EXPECT_EQ(foundation::write_compact_json(*dependants),
            R"({"agentCount":0,"chatCount":0,"profileDefault":false})");

  auto moved = app_.invoke("main", "reassign_cloud_model_dependencies",
                           Json{{"providerId", "openai"},
                                {"replacementProviderId", nullptr},
                                {"replacementModelId", "gemma-4-e2b-it-qat-q4_0"}});
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(foundation::write_compact_json(*moved),
            R"({"agentCount":0,"chatCount":0,"profileDefault":false})");
  auto unconnected = app_.invoke(
      "main", "reassign_cloud_model_dependencies",
      Json{{"providerId", "openai"}, {"replacementProviderId", "anthropic"},
           {"replacementModelId", "claude-sonnet-5"}});
  ASSERT_FALSE(unconnected.has_value());
  EXPECT_EQ(foundation::write_compact_json(unconnected.error()),
            R"({"code":"cloud_model_replacement_unavailable",)"
            R"("diagnostic":"connect the replacement cloud service before using it"})");

  auto catalog = app_.invoke("main", "get_cloud_provider_catalog", Json::object());
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(catalog->size(), provider_catalog::built_in_providers().size());
}

TEST_F(CloudCommandsTest, CatalogRefreshAnswersNullOrTheErrorCode) {
  ScriptedReply signed_catalog;
  signed_catalog.pieces = {foundation::write_compact_json(signer_.document(
      "1.0.5", Json::array({catalog_sync::testing::signed_openai_entry("Refreshed")})))};
  server_.serve_in_turn(std::string(catalog_sync::kCatalogPath), {signed_catalog, [] {
                                                                    ScriptedReply failure;
                                                                    failure.status = 503;
                                                                    return failure;
                                                                  }()});
  auto refreshed = app_.invoke("main", "sync_cloud_provider_catalog", Json::object());
  ASSERT_TRUE(refreshed.has_value()) << refreshed.error();
  EXPECT_TRUE(refreshed->is_null());
  auto catalog = app_.invoke("main", "get_cloud_provider_catalog", Json::object());
  EXPECT_EQ((*catalog)[1]["displayName"], "Refreshed");

  auto failed = app_.invoke("main", "sync_cloud_provider_catalog", Json::object());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "catalog_http_status_failed");
}

// Quitting stops a connection test and a catalog refresh under way: the server sends the first
// piece of each answer and then nothing until released, and the shut-down ends both exchanges.
TEST_F(CloudCommandsTest, ShutDownStopsTheExchangesUnderWay) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  ScriptedReply stalled;
  stalled.pieces = {"{", "}"};
  stalled.stream = true;
  stalled.before_piece = [released](std::size_t) {
    released.wait_for(test_support::kHung);
  };
  server_.serve("/v1/chat/completions", stalled);
  server_.serve(std::string(catalog_sync::kCatalogPath), stalled);

  std::vector<std::future<desktop::Answer>> answers;
  for (const auto& [command, arguments] :
       {std::pair<std::string, Json>{"connect_cloud_provider",
                                     {{"providerId", "openai"},
                                      {"modelId", "gpt-5.4"},
                                      {"apiKey", "sk-dispatch-0123456789abcdef"}}},
        std::pair<std::string, Json>{"sync_cloud_provider_catalog", Json::object()}}) {
    auto answer = std::make_shared<std::promise<desktop::Answer>>();
    answers.push_back(answer->get_future());
    app_.invoke_async("main", command, arguments,
                      [answer](desktop::Answer value) { answer->set_value(std::move(value)); });
  }
  ASSERT_TRUE(test_support::eventually([&] { return server_.request_count() == 2; }));
  app_.shutdown();
  release.set_value();

  const desktop::Answer connected = answers[0].get();
  ASSERT_FALSE(connected.has_value());
  EXPECT_EQ(connected.error()["code"], "worker_failed") << connected.error();
  const desktop::Answer synced = answers[1].get();
  ASSERT_FALSE(synced.has_value());
  EXPECT_EQ(synced.error(), "catalog_sync_cancelled");
}

}  // namespace
}  // namespace vask::commands
