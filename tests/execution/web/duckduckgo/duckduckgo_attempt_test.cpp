#include "execution/web/duckduckgo/duckduckgo_attempt.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "duckduckgo_loopback.hpp"
#include "lite_page_fixtures.hpp"
#include "network/airgap.hpp"
#include "url/url.hpp"

namespace vask::execution::web::duckduckgo {
namespace {

using namespace std::chrono_literals;
using enum provider::ProviderAttemptTerminalStatus;
using fixtures::html_reply;
using fixtures::lite_page;
using fixtures::redirect_reply;
using provider::ProviderAttemptExecution;
using test_support::LoopbackScheme;
using test_support::LoopbackServer;
using test_support::ScriptedReply;

class DuckDuckGoAttemptTest : public ::testing::Test {
 protected:
  ProviderAttemptExecution run(std::chrono::nanoseconds budget = 8000ms,
                               const std::atomic<bool>* cancel = nullptr) {
    return run_with(settings, budget, cancel);
  }
  ProviderAttemptExecution run_with(const DuckDuckGoSettings& with,
                                    std::chrono::nanoseconds budget = 8000ms,
                                    const std::atomic<bool>* cancel = nullptr) {
    return execute_duckduckgo_attempt(plan, 1, budget, plan.overall_deadline_digest, cancel, with);
  }

  LoopbackServer server{LoopbackScheme::https_self_signed, 0, fixtures::kProviderHosts};
  std::shared_ptr<std::atomic<int>> lookups = std::make_shared<std::atomic<int>>(0);
  DuckDuckGoSettings settings = fixtures::loopback_settings(server, lookups);
  provider::ProviderSingleQueryPlan plan =
      *provider::ProviderSingleQueryPlan::create("query_1", "rust async", "und", 5, 1, 0, 20000,
                                                 8000, 12000);
};

TEST_F(DuckDuckGoAttemptTest, PostsTheQueryAndSelectsTheCards) {
  server.serve("/lite/", html_reply(lite_page(fixtures::good_cards(2))));
  const ProviderAttemptExecution execution = run();
  EXPECT_EQ(execution.receipt.terminal_status, completed_with_results);
  ASSERT_EQ(execution.records.size(), 2U);
  EXPECT_EQ(execution.records[0].canonical_url, "https://site1.example/page");
  EXPECT_FALSE(execution.failure_code);
  EXPECT_EQ(execution.receipt.assigned_provider_budget_ms, 8000U);
  EXPECT_LE(execution.receipt.elapsed_ms, 8000U);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "q=rust+async");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "VASK/0.2 public-search");
  EXPECT_EQ(requests[0].headers.at("accept"), "text/html,application/xhtml+xml");
  EXPECT_EQ(requests[0].headers.at("dnt"), "1");
}

TEST_F(DuckDuckGoAttemptTest, EachAnswerEndsWithItsRow) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    provider::ProviderAttemptTerminalStatus status;
    std::optional<std::string> code;
    std::string message;
  };
  ScriptedReply json = html_reply(lite_page(fixtures::good_cards(1)));
  json.content_type = "application/json";
  ScriptedReply upper = html_reply(lite_page(fixtures::good_cards(1)));
  upper.content_type = "TEXT/HTML";
  ScriptedReply declared = html_reply("<html></html>");
  declared.declared_length = 2'000'001;
  ScriptedReply oversized = html_reply("");
  oversized.stream = true;
  oversized.pieces = {std::string(1'000'000, 'a'), std::string(1'000'000, 'a'), "a"};
  const std::vector<Case> cases = {
      {"429", html_reply("", 429), rate_limited, "duckduckgo_rate_limited",
       "DuckDuckGo returned HTTP 429"},
      {"403", html_reply("", 403), challenge, "duckduckgo_provider_challenge",
       "DuckDuckGo returned HTTP 403 Forbidden"},
      {"500", html_reply("", 500), unavailable, "duckduckgo_unavailable",
       "DuckDuckGo returned HTTP 500 Internal Server Error"},
      {"599", html_reply("", 599), unavailable, "duckduckgo_unavailable",
       "DuckDuckGo returned HTTP 599 <unknown status code>"},
      {"json", json, integrity_failure, "duckduckgo_content_type_invalid",
       "DuckDuckGo returned unsupported content type \"application/json\""},
      {"upper-case html", upper, completed_with_results, std::nullopt, ""},
      {"declared too large", declared, integrity_failure, "duckduckgo_response_too_large",
       "DuckDuckGo response exceeded the byte limit"},
      {"read too large", oversized, integrity_failure, "duckduckgo_response_too_large",
       "DuckDuckGo response exceeded the byte limit"},
      {"not UTF-8", html_reply("<html>\xff</html>"), integrity_failure,
       "duckduckgo_encoding_invalid", "the DuckDuckGo response is not valid UTF-8"},
      {"unknown page", html_reply("<html><body>hello</body></html>"), integrity_failure,
       "duckduckgo_surface_incompatible", "DuckDuckGo returned an unrecognized result surface"},
      {"no results", html_reply(lite_page({}, true, "<div class='no-results'>No results.</div>")),
       confirmed_no_results, std::nullopt, ""},
      {"challenge page", html_reply(lite_page({}, true, "<div class='anomaly-modal'>x</div>")),
       challenge, "duckduckgo_provider_challenge",
       "DuckDuckGo returned a provider-owned verification challenge"},
      {"rate-limit page", html_reply(lite_page({}, true, "<p>Too many requests</p>")),
       rate_limited, "duckduckgo_rate_limited",
       "DuckDuckGo returned a provider-owned rate-limit response"},
      {"every card rejected",
       html_reply(lite_page({{"http://a.example/", "t", "s"}})), result_rejected,
       "duckduckgo_results_rejected",
       "DuckDuckGo returned result records but none survived the public URL and evidence policy"},
  };
  for (const Case& c : cases) {
    server.serve("/lite/", c.reply);
    const ProviderAttemptExecution execution = run();
    EXPECT_EQ(execution.receipt.terminal_status, c.status) << c.name;
    EXPECT_EQ(execution.failure_code, c.code) << c.name;
    if (c.code) EXPECT_EQ(execution.failure_message, c.message) << c.name;
    EXPECT_EQ(execution.receipt.owned_resource_cleanup_status,
              provider::ProviderOwnedResourceCleanupStatus::not_required);
  }
}

TEST(DuckDuckGoIntegrity, MissingTypeAndExactLimit) {
  RecordedDuckDuckGoResponse response;
  auto failure = validate_response_integrity(response);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "DuckDuckGo returned unsupported content type \"\"");
  response.content_type = "application/xhtml+xml";
  response.body.assign(kMaxResponseBytes, 'a');
  EXPECT_FALSE(validate_response_integrity(response));
  response.content_length = kMaxResponseBytes + 1;
  EXPECT_TRUE(validate_response_integrity(response));
}

TEST_F(DuckDuckGoAttemptTest, FollowsRedirectsWithinTheProviderHostsWithTheSamePost) {
  server.serve("/lite/", redirect_reply("next"));
  server.serve("/lite/next", redirect_reply("https://html.duckduckgo.com/html/", 307));
  server.serve("/html/", html_reply(lite_page(fixtures::good_cards(1))));
  const ProviderAttemptExecution execution = run();
  EXPECT_EQ(execution.receipt.terminal_status, completed_with_results);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3U);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "q=rust+async");
  }
  EXPECT_EQ(requests[2].path, "/html/");
}

TEST_F(DuckDuckGoAttemptTest, RefusesRedirectsBeforeAnyByteReachesTheirTarget) {
  LoopbackServer target(LoopbackScheme::https_self_signed, 0, {"evil.example"});
  settings.routes.push_back(fixtures::route_to("evil.example", target));
  struct Case {
    const char* location;
    const char* code;
  };
  for (const Case& c : {Case{"https://evil.example/lite/", "duckduckgo_origin_policy_violation"},
                        Case{"http://lite.duckduckgo.com/x", "duckduckgo_origin_policy_violation"},
                        Case{"https://me@lite.duckduckgo.com/x",
                             "duckduckgo_origin_policy_violation"},
                        Case{"https://lite.duckduckgo.com:8443/x",
                             "duckduckgo_origin_policy_violation"},
                        Case{"/lite/", "duckduckgo_redirect_loop"}}) {
    server.serve("/lite/", redirect_reply(c.location));
    const std::size_t before = server.request_count();
    const ProviderAttemptExecution execution = run();
    EXPECT_EQ(execution.receipt.terminal_status, security_failure) << c.location;
    EXPECT_EQ(execution.failure_code, c.code) << c.location;
    EXPECT_EQ(server.request_count(), before + 1) << c.location;
  }
  EXPECT_EQ(target.connection_count(), 0U);
}

TEST_F(DuckDuckGoAttemptTest, AFourthRedirectAndAMissingLocationAreRefused) {
  server.serve("/lite/", redirect_reply("/r1"));
  server.serve("/r1", redirect_reply("/r2"));
  server.serve("/r2", redirect_reply("/r3"));
  server.serve("/r3", redirect_reply("/r4"));
  ProviderAttemptExecution execution = run();
  EXPECT_EQ(execution.failure_code, "duckduckgo_redirect_limit");
  EXPECT_EQ(server.request_count(), 4U);

  server.serve("/lite/", html_reply("", 302));
  execution = run();
  EXPECT_EQ(execution.failure_code, "duckduckgo_redirect_invalid");
  EXPECT_EQ(execution.failure_message, "DuckDuckGo returned a redirect without a valid Location");
}

TEST_F(DuckDuckGoAttemptTest, GuardRefusalsSendNothing) {
  struct Case {
    const char* name;
    std::string endpoint;
    std::string address;  // what the lookup answers
  };
  std::vector<Case> cases = {
      {"localhost", "https://localhost/lite/", "93.184.215.14"},
      {"*.localhost", "https://a.localhost/lite/", "93.184.215.14"},
      {"metadata name", "https://metadata.google.internal/lite/", "93.184.215.14"},
      {"decimal address", "https://2130706433/lite/", ""},
      {"hex address", "https://0x7f.1/lite/", ""},
      {"octal address", "https://0177.0.0.1/lite/", ""},
      {"short address", "https://127.1/lite/", ""},
      {"mapped IPv6", "https://[::ffff:7f00:1]/lite/", ""},
      {"port 8443", "https://lite.duckduckgo.com:8443/lite/", "93.184.215.14"},
  };
  for (const char* blocked :
       {"0.1.2.3", "10.0.0.1", "100.64.0.1", "127.0.0.1", "169.254.169.254", "172.16.0.1",
        "192.0.0.1", "192.0.2.1", "192.168.1.1", "198.18.0.1", "198.51.100.1", "203.0.113.1",
        "224.0.0.1", "240.0.0.1", "::", "::1", "::7f00:1", "100::1", "2001::1", "2001:db8::1",
        "2002::1", "fc00::1", "fe80::1", "fec0::1", "ff02::1", "::ffff:10.0.0.1",
        "64:ff9b::a00:1"}) {
    cases.push_back({blocked, "https://lite.duckduckgo.com/lite/", blocked});
  }
  cases.push_back({"user info", "https://me@lite.duckduckgo.com/lite/", "93.184.215.14"});
  LoopbackServer target(LoopbackScheme::https_self_signed, 0, {});
  for (const Case& c : cases) {
    DuckDuckGoSettings guarded;
    guarded.search_endpoint = c.endpoint;
    const auto parsed = url::parse(c.endpoint);
    ASSERT_TRUE(parsed) << c.name;
    guarded.approved_hosts = {parsed->host};
    guarded.routes = {fixtures::route_to(parsed->host, target)};
    guarded.resolver = fixtures::fixed_resolver(c.address.empty() ? "93.184.215.14" : c.address,
                                                lookups);
    const ProviderAttemptExecution execution = run_with(guarded);
    EXPECT_EQ(execution.receipt.terminal_status, security_failure) << c.name;
    EXPECT_EQ(execution.failure_code, "duckduckgo_origin_policy_violation") << c.name;
  }
  // A zone id is no URL at all here: the endpoint itself is refused.
  DuckDuckGoSettings zoned = settings;
  zoned.search_endpoint = "https://[fe80::1%25eth0]/lite/";
  EXPECT_EQ(run_with(zoned).failure_code, "duckduckgo_endpoint_invalid");
  EXPECT_EQ(target.connection_count(), 0U);
  EXPECT_EQ(server.connection_count(), 0U);
}

TEST_F(DuckDuckGoAttemptTest, AFailedLookupMakesTheProviderUnavailable) {
  settings.resolver = [](const std::string&)
      -> foundation::Result<std::vector<network_destination::IpAddress>> {
    return foundation::fail("lookup_failed", "no such host");
  };
  const ProviderAttemptExecution execution = run();
  EXPECT_EQ(execution.receipt.terminal_status, unavailable);
  EXPECT_EQ(execution.failure_code, "duckduckgo_unavailable");
  EXPECT_EQ(server.connection_count(), 0U);
}

TEST_F(DuckDuckGoAttemptTest, ARebindingLookupNeverGetsARequest) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  settings.resolver = [calls](const std::string&)
      -> foundation::Result<std::vector<network_destination::IpAddress>> {
    const bool first = calls->fetch_add(1) == 0;
    return std::vector<network_destination::IpAddress>{
        *network_destination::IpAddress::parse(first ? "93.184.215.14" : "127.0.0.1")};
  };
  server.serve("/lite/", redirect_reply("/lite/again"));
  server.serve("/lite/again", html_reply(lite_page(fixtures::good_cards(1))));
  const ProviderAttemptExecution execution = run();
  EXPECT_EQ(execution.failure_code, "duckduckgo_origin_policy_violation");
  EXPECT_EQ(calls->load(), 2);
  EXPECT_EQ(server.request_count(), 1U);
}

TEST_F(DuckDuckGoAttemptTest, AStallEndsWithinTheBudget) {
  ScriptedReply stall = html_reply("");
  stall.stream = true;
  stall.pieces = {"<html>", "</html>"};
  stall.pause_between_pieces = 4s;
  server.serve("/lite/", stall);
  const ProviderAttemptExecution execution = run(1500ms);
  EXPECT_EQ(execution.receipt.terminal_status, timeout);
  EXPECT_EQ(execution.failure_code, "duckduckgo_timeout");
  EXPECT_LE(execution.receipt.elapsed_ms, 1500U);
}

TEST_F(DuckDuckGoAttemptTest, CancellationAndAirGapSendNothing) {
  std::atomic<bool> cancel{true};
  ProviderAttemptExecution execution = run(8000ms, &cancel);
  EXPECT_EQ(execution.receipt.terminal_status, cancelled);
  EXPECT_EQ(execution.failure_code, "public_search_cancelled");
  EXPECT_EQ(execution.failure_message, "public search was cancelled before the DuckDuckGo request");

  network::airgap::activate();
  execution = run();
  network::airgap::deactivate();
  EXPECT_EQ(execution.receipt.terminal_status, cancelled);
  EXPECT_EQ(execution.failure_code, "air_gap_mode_active");
  EXPECT_EQ(server.connection_count(), 0U);
}

}  // namespace
}  // namespace vask::execution::web::duckduckgo
