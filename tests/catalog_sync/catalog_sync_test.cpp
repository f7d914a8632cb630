#include "catalog_sync/catalog_sync.hpp"

#include <gtest/gtest.h>

#include "catalog_sync/catalog_signer.hpp"
#include "data/store/providers/provider_store.hpp"
#include "data/store/store_fixture.hpp"
#include "desktop/application.hpp"
#include "foundation/json_writer.hpp"
#include "network/airgap.hpp"
#include "support/eventually.hpp"
#include "support/loopback_server.hpp"

namespace vask::catalog_sync {
namespace {

using foundation::Json;
using test_support::LoopbackServer;
using test_support::ScriptedReply;
using testing::CatalogSigner;
using testing::signed_openai_entry;

const std::string kPath(kCatalogPath);

ScriptedReply catalog_reply(const Json& document, std::optional<std::string> etag = "\"v1\"") {
  ScriptedReply reply;
  reply.pieces = {foundation::write_compact_json(document)};
  if (etag) reply.headers = {{"ETag", *etag}};
  return reply;
}

ScriptedReply status_reply(int status) {
  ScriptedReply reply;
  reply.status = status;
  return reply;
}

class CatalogSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = root_.open();
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    store_.emplace(std::move(*opened));
    settings_ = {server_.origin(), signer_.public_key_hex()};
  }

  CatalogSyncResult sync() {
    return sync_catalog_if_due(settings_, *store_,
                               [this](const Json& payload) { announced_.push_back(payload); });
  }

  data::store::store_test::StoreRoot root_;
  std::optional<data::store::DataStore> store_;
  LoopbackServer server_;
  CatalogSigner signer_;
  CatalogSyncSettings settings_;
  std::vector<Json> announced_;
};

TEST_F(CatalogSyncTest, NewCatalogIsCachedAnnouncedAndThenConditionallyFetched) {
  server_.serve_in_turn(
      kPath,
      {catalog_reply(signer_.document("1.0.2", Json::array({signed_openai_entry("Signed")}))),
       status_reply(304)});
  auto first = sync();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_TRUE(first->updated);
  EXPECT_EQ(first->catalog_version, "1.0.2");
  ASSERT_EQ(announced_.size(), 1u);
  EXPECT_EQ(foundation::write_compact_json(announced_[0]), R"({"catalogVersion":"1.0.2"})");
  auto catalog = data::store::provider_store::effective_cloud_provider_catalog(*store_);
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(catalog->at(1).display_name, "Signed");

  auto second = sync();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_FALSE(second->updated);
  EXPECT_EQ(server_.requests().at(1).headers.at("if-none-match"), "\"v1\"");
  EXPECT_EQ(LAST_HTTP_STATUS.load(), 304);
  EXPECT_EQ(announced_.size(), 1u);

  const Json snapshot = diagnostic_snapshot(settings_, *store_);
  EXPECT_EQ(snapshot["catalogVersion"], "1.0.2");
  EXPECT_EQ(snapshot["signatureVerified"], true);
  EXPECT_TRUE(snapshot["errorCode"].is_null());
  EXPECT_EQ(snapshot["endpoint"], server_.origin() + kPath);
  const Json other_key =
      diagnostic_snapshot({server_.origin(), CatalogSigner().public_key_hex()}, *store_);
  EXPECT_EQ(other_key["errorCode"], "catalog_signature_invalid");
}

TEST_F(CatalogSyncTest, AnOlderSignedCatalogDoesNotReplaceANewerOne) {
  server_.serve_in_turn(
      kPath,
      {catalog_reply(signer_.document("1.3.0", Json::array({signed_openai_entry("Newer")}))),
       catalog_reply(signer_.document("1.2.9", Json::array({signed_openai_entry("Older")})))});
  ASSERT_TRUE(sync().has_value());
  auto replay = sync();
  ASSERT_FALSE(replay.has_value());
  EXPECT_EQ(replay.error(), "catalog_version_rollback");
  auto latest = data::store::provider_store::latest_remote_catalog(*store_);
  EXPECT_EQ((*latest)->catalog_version, "1.3.0");
  EXPECT_EQ(announced_.size(), 1u);
}

TEST_F(CatalogSyncTest, FailuresLeaveTheCacheAlone) {
  const Json document = signer_.document("1.0.2", Json::array({signed_openai_entry("A")}));
  std::string tampered = foundation::write_compact_json(document);
  tampered[tampered.find("\"A\"") + 1] = 'B';
  ScriptedReply tampered_reply;
  tampered_reply.pieces = {tampered};
  ScriptedReply declared = catalog_reply(document);
  declared.declared_length = kMaxCatalogBodyBytes + 1;
  ScriptedReply undeclared;
  undeclared.stream = true;
  undeclared.pieces = {std::string(kMaxCatalogBodyBytes, ' '), "{}"};
  ScriptedReply redirect = status_reply(302);
  redirect.headers = {{"Location", server_.origin() + "/elsewhere"}};
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string_view code;
  };
  const Case cases[] = {
      {"tampered", tampered_reply, "catalog_signature_invalid"},
      {"declared too long", declared, "catalog_response_too_large"},
      {"undeclared too long", undeclared, "catalog_response_too_large"},
      {"server error", status_reply(500), "catalog_http_status_failed"},
      {"redirect", redirect, "catalog_http_status_failed"},
      {"not a catalog", catalog_reply(Json::object()), "catalog_manifest_invalid"},
  };
  for (const Case& c : cases) {
    server_.serve(kPath, c.reply);
    auto result = sync();
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.code) << c.name;
  }
  auto latest = data::store::provider_store::latest_remote_catalog(*store_);
  ASSERT_TRUE(latest.has_value());
  EXPECT_FALSE(latest->has_value());
  EXPECT_TRUE(announced_.empty());
  EXPECT_EQ(network::airgap::ACTIVE_EGRESS.load(), 0u);
}

TEST_F(CatalogSyncTest, NoKeyOrAirGapModeSendsNothing) {
  server_.serve(kPath,
                catalog_reply(signer_.document("1.0.2", Json::array({signed_openai_entry("A")}))));
  settings_.verification_key_hex.clear();
  auto without_key = sync();
  ASSERT_FALSE(without_key.has_value());
  EXPECT_EQ(without_key.error(), "catalog_verification_key_invalid");

  settings_ = {server_.origin(), signer_.public_key_hex()};
  network::airgap::activate();
  auto gated = sync();
  network::airgap::deactivate();
  ASSERT_FALSE(gated.has_value());
  EXPECT_EQ(gated.error(), "air_gap_mode_active");
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(built_in_catalog_sync_settings().verification_key_hex, "");
}

// A cancelled pass and a server whose certificate nobody issued: no request reaches a server,
// and the cache stays as it was.
TEST_F(CatalogSyncTest, ACancelledPassOrAnUntrustedServerSendsNoRequest) {
  const ScriptedReply reply =
      catalog_reply(signer_.document("1.0.2", Json::array({signed_openai_entry("A")})));
  server_.serve(kPath, reply);
  foundation::CancellationToken cancelled;
  cancelled.cancel();
  auto stopped = sync_catalog_if_due(settings_, *store_, {}, cancelled);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "catalog_sync_cancelled");
  EXPECT_EQ(server_.connection_count(), 0u);

  LoopbackServer untrusted(test_support::LoopbackScheme::https_self_signed);
  untrusted.serve(kPath, reply);
  settings_.endpoint = untrusted.origin();
  auto refused = sync();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "catalog_request_failed");
  EXPECT_EQ(untrusted.connection_count(), 1u);
  EXPECT_EQ(untrusted.request_count(), 0u);

  EXPECT_EQ(server_.request_count(), 0u);
  auto latest = data::store::provider_store::latest_remote_catalog(*store_);
  ASSERT_TRUE(latest.has_value());
  EXPECT_FALSE(latest->has_value());
  EXPECT_EQ(network::airgap::ACTIVE_EGRESS.load(), 0u);
}

TEST_F(CatalogSyncTest, StartupPassRecordsItsObservation) {
  server_.serve(kPath, status_reply(304));
  EXPECT_TRUE(diagnostic_snapshot(settings_, *store_)["lastProcessSync"].is_null());
  run_startup_catalog_sync(settings_, *store_, nullptr, {});
  const Json snapshot = diagnostic_snapshot(settings_, *store_);
  EXPECT_EQ(snapshot["cachePresent"], false);
  EXPECT_EQ(snapshot["syncObservation"], "no_successful_fetch");
  const Json& observation = snapshot["lastProcessSync"];
  EXPECT_EQ(observation["event"], "provider_catalog.current");
  EXPECT_EQ(observation["details"], Json::object());
  EXPECT_EQ(observation["httpStatus"], 304);
}

// The start-up pass on its thread, stopped while its server holds the answer back: the thread
// never kept the application alive, and stop() returns once the pass has ended cancelled.
TEST_F(CatalogSyncTest, StoppingTheSyncThreadEndsItsPassWithoutHoldingTheApplication) {
  foundation::CancellationToken release;
  ScriptedReply held;
  held.stream = true;
  held.pieces = {"{", "}"};
  held.before_piece = [release](std::size_t) { release.wait_for(test_support::kHung); };
  server_.serve(kPath, held);

  auto application = std::make_unique<desktop::Application>();
  const desktop::WeakAppHandle weak = application->handle().weak();
  auto sync = spawn_catalog_sync(settings_, application->handle(), *store_, nullptr);
  ASSERT_TRUE(sync.has_value()) << sync.error();
  ASSERT_TRUE(test_support::eventually([&] { return server_.request_count() == 1; }));
  application.reset();
  EXPECT_FALSE(weak.lock().has_value());

  (*sync)->stop();
  const Json observation = diagnostic_snapshot(settings_, *store_)["lastProcessSync"];
  EXPECT_EQ(observation["event"], "provider_catalog.sync_failed");
  EXPECT_EQ(observation["details"]["code"], "catalog_sync_cancelled");
  release.cancel();
}

}  // namespace
}  // namespace vask::catalog_sync
