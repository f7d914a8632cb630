// An API key used for a whole run of the cloud flows (catalog refresh, a refused and an accepted
// connect, a re-verification, a verified, a refused and a cut stream, the key's removal) appears
// in no answer, error or receipt, and in no file the run left under its data root: the activity
// log, the text log, the setup state and the store.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "catalog_sync/catalog_signer.hpp"
#include "catalog_sync/catalog_sync.hpp"
#include "cloud_transport/streaming_completion.hpp"
#include "commands/cloud_commands.hpp"
#include "credentials/credential_backend.hpp"
#include "data/store/data_store.hpp"
#include "desktop/application.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "launch/activity_logger.hpp"
#include "launch/text_log.hpp"
#include "provider_catalog/built_in_providers.hpp"
#include "startup/startup_store.hpp"
#include "support/fake_keychain.hpp"
#include "support/loopback_server.hpp"
#include "support/startup_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::commands {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using test_support::LoopbackServer;
using test_support::ScriptedReply;

constexpr std::string_view kKey = "sk-canary-5c1e9d0b7a3f4e62d8b1-redact";
const std::string kCompletionsPath = "/v1/chat/completions";

ScriptedReply whole(int status, std::string body) {
  ScriptedReply reply;
  reply.status = status;
  reply.pieces = {std::move(body)};
  return reply;
}

ScriptedReply stream_of(const std::vector<std::string>& payloads) {
  ScriptedReply reply;
  reply.stream = true;
  reply.content_type = "text/event-stream";
  reply.pieces = test_support::sse_events(payloads);
  return reply;
}

// A refusal whose text quotes the key, as some providers send it.
ScriptedReply refusal_echoing_the_key() {
  const std::string message = "Incorrect API key provided: " + std::string(kKey);
  return whole(401, R"({"error":{"code":"invalid_api_key","message":")" + message + R"("}})");
}

std::string text_of(const Json& value) { return foundation::write_compact_json(value); }

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ApiKeyRedactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_text_logger_ = spdlog::default_logger();
    ASSERT_TRUE(launch::init_text_log(log_folder(), launch::ActivityLogLevel::trace));
    launch::ActivityLogSettings activity;
    activity.data_root = data_root();
    activity.threshold = launch::ActivityLogLevel::trace;
    logger_ = launch::ActivityLogger::create(std::move(activity));
    auto opened = data::store::DataStore::open_with_logger(data_root(), logger_, keychain_);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_ = std::make_shared<data::store::DataStore>(std::move(*opened));
    fs::create_directory(startup_root());
    ASSERT_TRUE(test_support::write_completed_setup_state(startup_root()).has_value());

    auto directory = std::make_shared<provider_catalog::BuiltInProviderDirectory>();
    const auto handle = app_.handle();
    ASSERT_TRUE(handle.manage(store_));
    ASSERT_TRUE(handle.manage(std::make_shared<startup::StartupStore>(startup_root(), directory)));
    ASSERT_TRUE(
        handle.manage(std::make_shared<credentials::CredentialBackend>(keychain_, directory)));
    CloudCommandSettings settings;
    settings.catalog = {provider_.origin(), signer_.public_key_hex()};
    settings.built_in_origin_override = provider_.origin();
    catalog_ = settings.catalog;
    ASSERT_TRUE(register_cloud_commands(app_.commands(), settings));
    ASSERT_TRUE(
        app_.permissions().define("cloud", {"connect_cloud_provider", "verify_saved_cloud_provider",
                                            "delete_cloud_provider_credential"}));
    ASSERT_TRUE(app_.permissions().grant("main", "cloud"));
  }

  void TearDown() override { spdlog::set_default_logger(previous_text_logger_); }

  fs::path data_root() const { return root_.path() / "data"; }
  fs::path startup_root() const { return root_.path() / "setup"; }
  fs::path log_folder() const { return root_.path() / "logs"; }

  // Every answer, error and receipt of the run, as the interface or a log line would show it.
  void keep(std::string shown) { shown_.push_back(std::move(shown)); }

  test_support::TempDir root_;
  std::shared_ptr<spdlog::logger> previous_text_logger_;
  std::shared_ptr<launch::ActivityLogger> logger_;
  std::shared_ptr<test_support::FakeKeychain> keychain_ =
      std::make_shared<test_support::FakeKeychain>();
  std::shared_ptr<data::store::DataStore> store_;
  LoopbackServer provider_;
  catalog_sync::testing::CatalogSigner signer_;
  catalog_sync::CatalogSyncSettings catalog_;
  desktop::Application app_;
  std::vector<std::string> shown_;
};

TEST_F(ApiKeyRedactionTest, TheKeyAppearsInNoAnswerAndNoFileOfTheRun) {
  ScriptedReply signed_catalog;
  signed_catalog.pieces = {text_of(signer_.document(
      "1.0.5", Json::array({catalog_sync::testing::signed_openai_entry("Refreshed")})))};
  provider_.serve(std::string(catalog_sync::kCatalogPath), signed_catalog);
  catalog_sync::run_startup_catalog_sync(catalog_, *store_, logger_, {});

  provider_.serve_in_turn(kCompletionsPath,
                          {refusal_echoing_the_key(), whole(200, R"({"choices":[{}]})")});
  const Json connect = {
      {"providerId", "openai"}, {"modelId", "gpt-5.4"}, {"apiKey", std::string(kKey)}};
  auto refused = app_.invoke("main", "connect_cloud_provider", connect);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(text_of(refused.error()).find("[redacted]"), std::string::npos);
  keep(text_of(refused.error()));
  auto connected = app_.invoke("main", "connect_cloud_provider", connect);
  ASSERT_TRUE(connected.has_value()) << connected.error();
  keep(text_of(*connected));
  auto verified = app_.invoke("main", "verify_saved_cloud_provider",
                              Json{{"providerId", "openai"}, {"modelId", "gpt-5.4"}});
  ASSERT_TRUE(verified.has_value()) << verified.error();
  keep(text_of(*verified));

  LoopbackServer streams;
  ScriptedReply cut = stream_of({R"({"choices":[{"delta":{"content":"Hel"}}]})",
                                 R"({"choices":[{"delta":{"content":"lo"}}]})"});
  cut.cut_after = 1;
  streams.serve_in_turn(
      kCompletionsPath,
      {stream_of({R"({"choices":[{"delta":{"reasoning_content":"Thinking."}}]})",
                  R"({"choices":[{"delta":{"content":"Hello"},"finish_reason":"stop"}]})",
                  "[DONE]"}),
       refusal_echoing_the_key(), cut});
  provider_catalog::CloudProviderDescriptor openai =
      provider_catalog::to_cloud_provider_descriptor(**provider_catalog::provider("openai"));
  openai.origin = streams.origin();
  cloud_transport::ProviderCompletionRequest request;
  request.messages = {{cloud_transport::CloudMessageRole::user, "Say hello"}};
  request.max_output_tokens = 100;
  std::string delivered;
  const auto sink = [&](std::string_view delta) { delivered += delta; };

  auto answer = cloud_transport::complete_provider_turn_streaming_with_descriptor(
      openai, "gpt-5.4", kKey, request, sink);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->text, "Hello");
  keep(text_of(foundation::write_json_value(*answer)));
  for (const char* failure : {"refused stream", "cut stream"}) {
    auto failed = cloud_transport::complete_provider_turn_streaming_with_descriptor(
        openai, "gpt-5.4", kKey, request, sink);
    ASSERT_FALSE(failed.has_value()) << failure;
    keep(failed.error().message());
  }
  EXPECT_EQ(delivered, "HelloHel");

  auto deleted =
      app_.invoke("main", "delete_cloud_provider_credential", Json{{"providerId", "openai"}});
  ASSERT_TRUE(deleted.has_value()) << deleted.error();
  keep(text_of(*deleted));

  // The key really travelled: every completion request carried it.
  for (const auto& sent : {provider_.requests().back(), streams.requests().back()}) {
    EXPECT_EQ(sent.headers.at("authorization"), "Bearer " + std::string(kKey));
  }
  for (const std::string& shown : shown_) {
    EXPECT_EQ(shown.find(kKey), std::string::npos) << shown;
  }

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  const fs::path activity_log = logger_->current_log_path();
  const fs::path text_log = log_folder() / launch::kTextLogFileName;
  ASSERT_NE(std::find(files.begin(), files.end(), activity_log), files.end());
  ASSERT_NE(std::find(files.begin(), files.end(), text_log), files.end());
  EXPECT_NE(file_text(activity_log).find("provider_catalog.updated"), std::string::npos);
  for (const fs::path& file : files) {
    EXPECT_EQ(file_text(file).find(kKey), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace vask::commands
