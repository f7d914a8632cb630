// A chat turn the user tagged "search", end to end through the command driver on a chat bound to
// a loopback cloud provider, with the search provider's hosts sent to a loopback HTTPS server:
// the provider proposes one public retrieval, the retrieval returns verified sources, and the
// committed answer may link only the pages the retrieval returned.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cloud_transport/loopback_provider.hpp"
#include "execution/web/duckduckgo/duckduckgo_loopback.hpp"
#include "execution/web/duckduckgo/lite_page_fixtures.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/loopback_server.hpp"

namespace vask::web_search_turn_test {
namespace {

using namespace lib::turn_session;
namespace ddg = execution::web::duckduckgo::fixtures;

constexpr std::string_view kCompletionsPath = "/v1/chat/completions";
constexpr std::string_view kModel = "loop-model";
constexpr std::string_view kQuery = "quiet cafes near the station";

test_support::ScriptedReply streamed_reply(const Json& content) {
  return cloud_transport::testing::chat_completion_deltas(foundation::write_compact_json(content),
                                                          16);
}

test_support::ScriptedReply final_reply(std::string_view answer) {
  return streamed_reply({{"finalResponse", answer},
                         {"evidenceDisposition", "complete"},
                         {"followUpSuggestions", {"Which opens earliest?", "Any with wifi?"}}});
}

struct WebSearchTurnSession : ::testing::Test {
  ProgramSandbox sandbox;
  test_support::LoopbackServer provider;
  test_support::LoopbackServer search{test_support::LoopbackScheme::https_self_signed, 0,
                                      ddg::kProviderHosts};
  std::filesystem::path search_settings;
  std::string chat;
  std::string registry_digest;

  void SetUp() override {
    chat = prepare_cloud_chat(sandbox, provider, kModel).second;
    ASSERT_FALSE(chat.empty());
    const DriverRun tags = drive(sandbox, {call("list_explicit_tags", {{"sessionId", chat}})});
    ASSERT_EQ(tags.answers.size(), 1u);
    registry_digest = ok(tags.answers[0]).value("registryDigest", "");
    ASSERT_FALSE(registry_digest.empty()) << tags.answers[0];

    search.serve("/lite/", ddg::html_reply(ddg::lite_page(ddg::good_cards(2))));
    Json routes = Json::array();
    Json addresses = Json::object();
    for (const std::string& host : ddg::kProviderHosts) {
      routes.push_back({{"host", host},
                        {"loopbackPort", ddg::loopback_port(search)},
                        {"caCertificatePem", search.certificate_pem()}});
      addresses[host] = "93.184.215.14";
    }
    search_settings = sandbox.home() / "search-settings.json";
    std::ofstream(search_settings) << foundation::write_compact_json(
        Json{{"routes", routes}, {"addresses", addresses}});
  }

  DriverRun submit(const std::string& turn) {
    const Json request = {{"operationId", "operation_" + turn},
                          {"turnId", turn},
                          {"sessionId", chat},
                          {"prompt", "Find quiet cafes near the station"},
                          {"explicitTagBinding",
                           {{"schemaVersion", 1},
                            {"tags", {"search"}},
                            {"source", "user_explicit"},
                            {"registryDigest", registry_digest}}}};
    return drive(sandbox, {call("submit_chat_turn", {{"request", request}})},
                 {"--search-settings", search_settings.string()});
  }

  // The provider proposes the retrieval, then answers with `answer`.
  void script_turn(std::string_view answer) {
    provider.serve_in_turn(std::string(kCompletionsPath),
                           {streamed_reply({{"sourceCapabilityId", "web.public.retrieve"},
                                            {"initialArguments",
                                             {{"schemaVersion", 2},
                                              {"query", kQuery},
                                              {"maxResults", 5}}},
                                            {"requestedStructure", nullptr},
                                            {"responseShape", nullptr}}),
                            final_reply(answer)});
  }
};

TEST_F(WebSearchTurnSession, ASearchTurnAnswersFromVerifiedSourcesItCites) {
  const std::string answer =
      "Two quiet places: [Result 1](https://site1.example/page) and "
      "[Result 2](https://site2.example/page).";
  script_turn(answer);
  const DriverRun run = submit("turn_search_1");
  ASSERT_EQ(run.answers.size(), 1u);
  const Json result = ok(run.answers[0]);
  ASSERT_TRUE(result.contains("assistantMessage")) << result;
  EXPECT_EQ(result.at("assistantMessage").at("content"), answer);
  ASSERT_EQ(result.at("nativeReceipts").size(), 1u) << result;
  const Json& receipt = result.at("nativeReceipts")[0];
  EXPECT_EQ(receipt.at("capabilityId"), "web.public.retrieve");
  EXPECT_EQ(receipt.at("status"), "success");
  EXPECT_EQ(receipt.at("postconditionEvidence").at("verified"), true) << receipt;
  EXPECT_EQ(search.request_count(), 1u);
}

TEST_F(WebSearchTurnSession, AnAnswerLinkingAPageTheSearchDidNotReturnIsRefused) {
  script_turn("Try [this cafe](https://elsewhere.example/cafe).");
  const DriverRun run = submit("turn_search_2");
  ASSERT_EQ(run.answers.size(), 1u);
  ASSERT_TRUE(run.answers[0].contains("error")) << run.answers[0];
  EXPECT_EQ(run.answers[0].at("error").value("code", ""), "turn_public_citation_invalid");
  const DriverRun messages = drive(sandbox, {call("list_chat_messages", {{"sessionId", chat}})});
  ASSERT_EQ(messages.answers.size(), 1u);
  for (const Json& message : ok(messages.answers[0])) {
    EXPECT_NE(message.at("role"), "assistant") << message;
  }
}

}  // namespace
}  // namespace vask::web_search_turn_test
