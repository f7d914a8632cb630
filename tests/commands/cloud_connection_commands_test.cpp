#include "commands/cloud_connection_commands.hpp"

#include <gtest/gtest.h>

#include "data/store/providers/provider_store.hpp"
#include "data/store/store_fixture.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "network/airgap.hpp"
#include "provider_catalog/built_in_providers.hpp"
#include "support/fake_keychain.hpp"
#include "support/loopback_server.hpp"
#include "support/startup_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::commands {
namespace {

using test_support::LoopbackServer;
using test_support::ScriptedReply;

constexpr const char* kKey = "sk-command-0123456789abcdef";
const std::string kOpenAiPath = "/v1/chat/completions";

ScriptedReply whole(int status, std::string body) {
  ScriptedReply reply;
  reply.status = status;
  reply.pieces = {std::move(body)};
  return reply;
}

class CloudConnectionCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = data_root_.open();
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    data_.emplace(std::move(*opened));
    ASSERT_TRUE(test_support::write_completed_setup_state(startup_root_.path()).has_value());
    server_.serve(kOpenAiPath, whole(200, R"({"choices":[{"message":{}}]})"));
  }

  CloudConnectionStores stores() { return {startup_, *data_, credentials_, server_.origin()}; }

  std::optional<std::string> stored_key(const std::string& provider_id) {
    auto item =
        keychain_->items.find({credentials::credential_service(), "provider." + provider_id});
    if (item == keychain_->items.end()) return std::nullopt;
    return item->second;
  }

  void use_in_chat(const std::string& provider_id) {
    const std::string sql =
        "INSERT INTO chat_sessions (session_id, title_source, title, provider_id, model_id, "
        "created_at_ms, updated_at_ms) VALUES ('chat_1', 'untitled', '', '" +
        provider_id + "', 'gpt-5.4', 1, 1)";
    data::store::store_test::execute_or_fail(*data_, sql.c_str());
  }

  data::store::store_test::StoreRoot data_root_;
  std::optional<data::store::DataStore> data_;
  test_support::TempDir startup_root_;
  std::shared_ptr<const provider_catalog::BuiltInProviderDirectory> directory_ =
      std::make_shared<provider_catalog::BuiltInProviderDirectory>();
  startup::StartupStore startup_{startup_root_.path(), directory_};
  std::shared_ptr<test_support::FakeKeychain> keychain_ =
      std::make_shared<test_support::FakeKeychain>();
  credentials::CredentialBackend credentials_{keychain_, directory_};
  LoopbackServer server_;
};

TEST_F(CloudConnectionCommandsTest, ConnectVerifyAndDeleteABuiltInProvider) {
  auto connected = connect_cloud_provider_with_stores(stores(), "openai", "gpt-5.4",
                                                      foundation::SecretString(kKey));
  ASSERT_TRUE(connected.has_value()) << connected.error().diagnostic;
  EXPECT_EQ(connected->status, "verified");
  EXPECT_EQ(stored_key("openai"), kKey);
  EXPECT_EQ(startup_.runtime_setup_state()->cloud_provider_id, "openai");
  EXPECT_EQ(server_.requests().at(0).headers.at("authorization"), std::string("Bearer ") + kKey);

  auto verified = verify_saved_cloud_provider_with_stores(stores(), "openai", "gpt-5.4");
  ASSERT_TRUE(verified.has_value()) << verified.error().diagnostic;
  EXPECT_EQ(server_.request_count(), 2u);

  use_in_chat("openai");
  auto refused = delete_cloud_provider_credential_with_stores(stores(), "openai");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, CloudConnectionErrorCode::state_update_failed);
  EXPECT_EQ(refused.error().diagnostic,
            "change chats, agents, and the default model before removing this service");
  EXPECT_EQ(stored_key("openai"), kKey);
  auto dependants = get_cloud_model_dependencies_with_stores(startup_, *data_, "openai");
  ASSERT_TRUE(dependants.has_value());
  EXPECT_EQ(dependants->chat_count, 1u);

  data::store::store_test::execute_or_fail(*data_, "DELETE FROM chat_sessions");
  auto deleted = delete_cloud_provider_credential_with_stores(stores(), "openai");
  ASSERT_TRUE(deleted.has_value()) << deleted.error().diagnostic;
  EXPECT_FALSE(deleted->configured);
  EXPECT_EQ(deleted->account_digest, foundation::sha256_hex("provider.openai"));
  EXPECT_FALSE(stored_key("openai").has_value());
  EXPECT_FALSE(startup_.runtime_setup_state()->cloud_provider_id.has_value());
}

TEST_F(CloudConnectionCommandsTest, DeleteSucceedsOnceTheChatsHaveMovedAway) {
  ASSERT_TRUE(connect_cloud_provider_with_stores(stores(), "openai", "gpt-5.4",
                                                 foundation::SecretString(kKey))
                  .has_value());
  use_in_chat("openai");
  ASSERT_FALSE(delete_cloud_provider_credential_with_stores(stores(), "openai").has_value());

  auto moved = reassign_cloud_model_dependencies_with_stores(
      startup_, *data_, "openai", std::nullopt, "gemma-4-e2b-it-qat-q4_0");
  ASSERT_TRUE(moved.has_value()) << moved.error().text();
  EXPECT_EQ(*moved, (model_registry::ModelDependencySummary{0, 1, false}));

  auto deleted = delete_cloud_provider_credential_with_stores(stores(), "openai");
  ASSERT_TRUE(deleted.has_value()) << deleted.error().diagnostic;
  EXPECT_FALSE(stored_key("openai").has_value());
  EXPECT_EQ(*get_cloud_model_dependencies_with_stores(startup_, *data_, "openai"),
            model_registry::ModelDependencySummary{});
}

TEST_F(CloudConnectionCommandsTest, FailedConnectsChangeNothing) {
  const std::string echoed =
      std::string(R"({"error":{"code":"invalid_api_key","message":"bad )") + kKey + "\"}}";
  struct Case {
    std::string name;
    std::string provider;
    std::string model;
    std::string key;
    std::optional<ScriptedReply> reply;
    CloudConnectionErrorCode code;
    std::string diagnostic;
    std::size_t requests;
  };
  const Case cases[] = {
      {"signed-only provider", "newcomer", "m", kKey, std::nullopt,
       CloudConnectionErrorCode::unsupported_provider_or_model,
       "provider identifier is not in the Zelk 2 catalog", 0},
      {"unknown model", "openai", "gpt-0", kKey, std::nullopt,
       CloudConnectionErrorCode::unsupported_provider_or_model,
       "model identifier is not available for this provider", 0},
      {"short key", "openai", "gpt-5.4", "sk-0123456789ab", std::nullopt,
       CloudConnectionErrorCode::invalid_api_key,
       "provider API key could not be used as a request header", 0},
      {"refused key", "openai", "gpt-5.4", kKey, whole(401, echoed),
       CloudConnectionErrorCode::provider_rejected,
       "provider returned HTTP 401: invalid_api_key: bad [redacted]", 1},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    if (c.reply) server.serve(kOpenAiPath, *c.reply);
    CloudConnectionStores scoped{startup_, *data_, credentials_, server.origin()};
    auto result = connect_cloud_provider_with_stores(scoped, c.provider, c.model,
                                                     foundation::SecretString(c.key));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name;
    EXPECT_EQ(result.error().diagnostic, c.diagnostic) << c.name;
    EXPECT_EQ(result.error().provider_id, c.provider) << c.name;
    EXPECT_EQ(server.request_count(), c.requests) << c.name;
    EXPECT_EQ(keychain_->writes, 0) << c.name;
    EXPECT_FALSE(startup_.runtime_setup_state()->cloud_provider_id.has_value()) << c.name;
  }

  network::airgap::activate();
  auto gated = connect_cloud_provider_with_stores(stores(), "openai", "gpt-5.4",
                                                  foundation::SecretString(kKey));
  network::airgap::deactivate();
  ASSERT_FALSE(gated.has_value());
  EXPECT_EQ(gated.error().code, CloudConnectionErrorCode::request_failed);
  EXPECT_EQ(gated.error().diagnostic, "Air-Gap Mode blocked the cloud provider transport");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(CloudConnectionCommandsTest, CustomProvidersAreConnectedAndVerifiedWithoutTheSetupState) {
  const std::vector<std::string> models = {"local-a", "local-b"};
  auto connected = connect_custom_provider_with_stores(
      stores(), "My Endpoint", server_.origin() + "/v1/", models, foundation::SecretString(kKey));
  ASSERT_TRUE(connected.has_value()) << connected.error().diagnostic;
  EXPECT_TRUE(connected->provider_id.starts_with("custom_"));
  EXPECT_EQ(connected->provider_id.size(), 31u);
  EXPECT_EQ(connected->model_id, "local-a");
  EXPECT_EQ(stored_key(connected->provider_id), kKey);
  EXPECT_EQ((*foundation::read_json(server_.requests().at(0).body))["model"], "local-a");

  auto verified =
      verify_saved_cloud_provider_with_stores(stores(), connected->provider_id, "local-b");
  ASSERT_TRUE(verified.has_value()) << verified.error().diagnostic;
  EXPECT_FALSE(startup_.runtime_setup_state()->cloud_provider_id.has_value());

  struct Case {
    std::string name;
    std::string base_url;
    std::vector<std::string> models;
    std::string model_id;
    std::string diagnostic;
  };
  const Case cases[] = {
      {"no models",
       server_.origin() + "/v1",
       {},
       "",
       "data_invalid_field: enter between 1 and 50 model IDs"},
      {"plain http elsewhere",
       "http://192.0.2.1/v1",
       {"m"},
       "m",
       "data_invalid_field: use HTTPS, or HTTP only for a loopback endpoint"},
      {"not a URL", "not a url", {"m"}, "m", "data_invalid_field: enter a valid HTTPS URL"},
  };
  for (const Case& c : cases) {
    auto refused = connect_custom_provider_with_stores(stores(), "Name", c.base_url, c.models,
                                                       foundation::SecretString(kKey));
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error().code, CloudConnectionErrorCode::state_update_failed) << c.name;
    EXPECT_EQ(refused.error().provider_id, "custom") << c.name;
    EXPECT_EQ(refused.error().model_id, c.model_id) << c.name;
    EXPECT_EQ(refused.error().diagnostic, c.diagnostic) << c.name;
  }
  EXPECT_EQ(server_.request_count(), 2u);
}

// An address naming its scheme's default port is the same provider as without it; a row stored
// with the port, as earlier versions kept it, still connects.
TEST_F(CloudConnectionCommandsTest, AnExplicitDefaultPortConnects) {
  LoopbackServer on_80(test_support::LoopbackScheme::http, 80);
  if (!on_80.listening()) GTEST_SKIP() << "port 80 of 127.0.0.1 cannot be bound here";
  on_80.serve(kOpenAiPath, whole(200, R"({"choices":[{"message":{}}]})"));
  const std::vector<std::string> models = {"local-a"};

  auto connected = connect_custom_provider_with_stores(
      stores(), "Port 80", "http://127.0.0.1:80/v1", models, foundation::SecretString(kKey));
  ASSERT_TRUE(connected.has_value()) << connected.error().diagnostic;
  auto plain = data::store::provider_store::custom_provider_descriptor(
      "Port 80", "http://127.0.0.1/v1", models);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(connected->provider_id, plain->provider_id);
  EXPECT_EQ(on_80.request_count(), 1u);

  // The store now writes the origin without its default port; the old form is written by hand.
  auto old_row = data::store::provider_store::upsert_custom_cloud_provider(
      *data_, "Old form", "http://127.0.0.1:80/v1", models);
  ASSERT_TRUE(old_row.has_value());
  EXPECT_EQ(old_row->origin, "http://127.0.0.1");
  const std::string old_form = "UPDATE custom_cloud_providers SET origin = 'http://127.0.0.1:80' "
                               "WHERE provider_id = '" + old_row->provider_id + "'";
  data::store::store_test::execute_or_fail(*data_, old_form.c_str());
  ASSERT_TRUE(credentials::commit_verified_custom_provider_api_key(
      credentials_, {old_row->provider_id, "local-a", "verified"}, foundation::SecretString(kKey)));
  auto verified =
      verify_saved_cloud_provider_with_stores(stores(), old_row->provider_id, "local-a");
  ASSERT_TRUE(verified.has_value()) << verified.error().diagnostic;
  EXPECT_EQ(on_80.request_count(), 2u);
}

TEST_F(CloudConnectionCommandsTest, VerifyWithoutSavedKeyAndUnknownProvider) {
  auto missing = verify_saved_cloud_provider_with_stores(stores(), "openai", "gpt-5.4");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, CloudConnectionErrorCode::credential_unavailable);
  EXPECT_EQ(missing.error().diagnostic, "provider credentials are not configured");

  auto unknown = verify_saved_cloud_provider_with_stores(stores(), "newcomer", "m");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().diagnostic, "cloud_model_provider_invalid: unknown cloud service");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(CloudConnectionCommandsTest, EverythingWaitsForTheAgreement) {
  test_support::TempDir fresh_root;
  startup::StartupStore not_accepted(fresh_root.path(), directory_);
  CloudConnectionStores gated{not_accepted, *data_, credentials_, server_.origin()};
  const std::string license = "accept the current license before setup";

  auto connected = connect_cloud_provider_with_stores(gated, "openai", "gpt-5.4",
                                                      foundation::SecretString(kKey));
  EXPECT_EQ(connected.error().code, CloudConnectionErrorCode::license_required);
  EXPECT_EQ(connected.error().diagnostic, license);
  EXPECT_EQ(verify_saved_cloud_provider_with_stores(gated, "openai", "gpt-5.4").error().code,
            CloudConnectionErrorCode::license_required);
  EXPECT_EQ(delete_cloud_provider_credential_with_stores(gated, "openai").error().code,
            CloudConnectionErrorCode::license_required);
  auto dependants = get_cloud_model_dependencies_with_stores(not_accepted, *data_, "openai");
  EXPECT_EQ(dependants.error().code, "license_required");
  auto reassigned = reassign_cloud_model_dependencies_with_stores(
      not_accepted, *data_, "openai", std::nullopt, "gemma-4-e2b-it-qat-q4_0");
  EXPECT_EQ(reassigned.error(), data::NativeDataError::make("license_required", license));
  EXPECT_EQ(get_cloud_provider_catalog_with_stores(not_accepted, *data_).error(), license);
  EXPECT_EQ(server_.request_count(), 0u);

  auto catalog = get_cloud_provider_catalog_with_stores(startup_, *data_);
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(catalog->size(), provider_catalog::built_in_providers().size());
  auto nothing = get_cloud_model_dependencies_with_stores(startup_, *data_, "unused");
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(*nothing, model_registry::ModelDependencySummary{});
}

TEST(CloudConnectionErrorTest, WrittenInItsMemberOrder) {
  const CloudConnectionError error = CloudConnectionError::from_credential(
      credentials::CredentialError::LegacyRetirementFailed, "google", "gemini-3.7-flash");
  EXPECT_EQ(
      foundation::write_compact_json(foundation::write_json_value(error)),
      R"({"code":"credential_write_failed","providerId":"google","modelId":"gemini-3.7-flash",)"
      R"("diagnostic":"the verified Google credential was saved but its experimental Zelk 2 )"
      R"(entry could not be retired"})");
}

}  // namespace
}  // namespace vask::commands
