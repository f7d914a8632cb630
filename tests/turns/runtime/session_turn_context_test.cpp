#include "turns/runtime/session_turn_context.hpp"

#include <gtest/gtest.h>

#include "data/store/journal/accessors.hpp"
#include "data/store/sql/connection.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;
using data::ChatSessionRoutingMode;

void connect_openai(const data::store::DataStore& store) {
  const std::string sql =
      "INSERT INTO cloud_model_connections(provider_id, verified_model_id, account_digest, "
      "created_at_ms, verified_at_ms) VALUES ('openai', 'gpt-5.6-sol', '" +
      std::string(64, 'a') + "', 1, 1);";
  auto done = data::store::with_connection(
      store, [&](data::store::Connection& connection) -> std::expected<void, data::NativeDataError> {
        auto executed = connection.execute_batch(sql.c_str());
        if (!executed) return std::unexpected(data::NativeDataError::storage(executed.error().message));
        return {};
      });
  ASSERT_TRUE(done) << done.error().text();
}

struct ContextCase {
  const char* name;
  ChatSessionRoutingMode mode;
  std::optional<std::string> session_provider;
  std::optional<std::string> session_model;
  bool local_only_project;
  bool profile_cloud;
  std::optional<std::string> default_provider;
  std::optional<std::string> default_model;
  bool setup_verified;
  bool connected;
  // Expected: an error code, or the cloud model and flags.
  std::string error;
  std::optional<std::string> cloud_model;
  bool cloud_usable;
  bool cloud_excluded;
  bool local_only;
};

const ContextCase kContextCases[] = {
    {"cloud chat in a local-only project", ChatSessionRoutingMode::cloud, "nowhere", "none", true,
     true, std::nullopt, std::nullopt, true, true, "", std::nullopt, false, true, true},
    {"automatic without profile permission", ChatSessionRoutingMode::automatic, {}, {}, false,
     false, std::nullopt, std::nullopt, true, true, "", std::nullopt, false, true, true},
    {"default provider not configured", ChatSessionRoutingMode::automatic, {}, {}, false, true,
     "openai", "gpt-5.6-sol", false, false, "", std::nullopt, false, false, true},
    {"default model without provider", ChatSessionRoutingMode::automatic, {}, {}, false, true,
     std::nullopt, "gpt-5.6-sol", true, true, "turn_cloud_configuration_invalid", std::nullopt,
     false, false, true},
    {"cloud chat with an unknown model", ChatSessionRoutingMode::cloud, "openai", "gpt-0", false,
     true, std::nullopt, std::nullopt, false, true, "turn_cloud_model_unavailable", std::nullopt,
     false, false, true},
    {"cloud chat with an unknown provider", ChatSessionRoutingMode::cloud, "nowhere", "x", false,
     true, std::nullopt, std::nullopt, false, true, "turn_cloud_provider_unavailable",
     std::nullopt, false, false, true},
    {"configured profile default", ChatSessionRoutingMode::automatic, {}, {}, false, true,
     "openai", "gpt-5.6-sol", false, true, "", "gpt-5.6-sol", true, false, false},
    {"setup journey's verified choice", ChatSessionRoutingMode::automatic, {}, {}, false, true,
     std::nullopt, std::nullopt, true, false, "", "gpt-5.6-sol", true, false, false},
    {"cloud permitted but nothing configured", ChatSessionRoutingMode::automatic, {}, {}, false,
     true, std::nullopt, std::nullopt, false, false, "", std::nullopt, false, false, true},
    {"pinned cloud chat without a connection", ChatSessionRoutingMode::cloud, "openai",
     "gpt-5.6-sol", false, true, std::nullopt, std::nullopt, false, false, "", "gpt-5.6-sol",
     false, false, true},
};

TEST(SessionTurnContext, ResolvesTheCloudModelATurnMayUse) {
  RuntimeRoot unconnected_root;
  RuntimeRoot connected_root;
  const data::store::DataStore unconnected = unconnected_root.open_store();
  const data::store::DataStore connected = connected_root.open_store();
  connect_openai(connected);
  for (const ContextCase& c : kContextCases) {
    const data::store::DataStore& store = c.connected ? connected : unconnected;
    data::ChatSessionRecord session;
    session.id = "chat_1";
    session.routing_mode = c.mode;
    session.provider_id = c.session_provider;
    session.model_id = c.session_model;
    std::optional<data::ProjectRecord> project;
    if (c.local_only_project) {
      project = data::ProjectRecord{};
      project->project_id = "project_1";
      project->data_policy = data::ProjectDataPolicy::local_only;
    }
    startup::RuntimeSetupState setup;
    setup.cloud_provider_id = "openai";
    setup.cloud_model_id = "gpt-5.6-sol";
    setup.cloud_connection_verified = c.setup_verified;
    data::ProfileSettings profile;
    profile.cloud_permitted = c.profile_cloud;
    profile.default_provider_id = c.default_provider;
    profile.default_model_id = c.default_model;

    auto context = resolve_session_turn_context(store, session, project, setup, profile, "turn_1");

    if (!c.error.empty()) {
      ASSERT_FALSE(context) << c.name;
      EXPECT_EQ(context.error().code, c.error) << c.name;
      EXPECT_EQ(context.error().stage, "preflight") << c.name;
      continue;
    }
    ASSERT_TRUE(context) << c.name << ": " << context.error().diagnostic;
    EXPECT_EQ(context->cloud_model ? std::optional(context->cloud_model->model_id) : std::nullopt,
              c.cloud_model)
        << c.name;
    EXPECT_EQ(context->cloud_usable, c.cloud_usable) << c.name;
    EXPECT_EQ(context->cloud_excluded, c.cloud_excluded) << c.name;
    EXPECT_EQ(context->local_only(), c.local_only) << c.name;
    EXPECT_EQ(context->local_model.built_in, true) << c.name;
  }
}

TEST(SessionTurnContext, AnOnDeviceChatKeepsItsOwnModelOrFails) {
  RuntimeRoot root;
  const data::store::DataStore store = root.open_store();
  data::ChatSessionRecord session;
  session.routing_mode = ChatSessionRoutingMode::on_device;
  session.model_id = "local_model_000000000000000000000000";
  auto context = resolve_session_turn_context(store, session, std::nullopt, {}, {}, "turn_1");
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().code, "data_not_found");
  EXPECT_EQ(context.error().stage, "local_model");

  SessionTurnContext resolved;
  auto required = required_cloud_model(resolved, "turn_1");
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().code, "turn_cloud_not_configured");
}

}  // namespace
}  // namespace vask::turns::runtime
