// The coordinator with its real adapters: the primary against recorded-shape lite pages on a
// loopback HTTPS server reached through the destination guard's test route, the fallback through
// the fake headless browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

#include "../../duckduckgo/duckduckgo_loopback.hpp"
#include "../../duckduckgo/lite_page_fixtures.hpp"
#include "execution/web/provider/coordinator/provider_policy.hpp"
#include "execution/web/provider/provider_contract.hpp"
#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "network/airgap.hpp"
#include "support/eventually.hpp"

namespace vask::execution::web::provider {
namespace {

using namespace std::chrono_literals;
using duckduckgo::fixtures::html_reply;
using duckduckgo::fixtures::lite_page;
using foundation::Json;
using test_support::LoopbackScheme;
using test_support::LoopbackServer;
using test_support::ScriptedReply;

std::filesystem::path& coordinator_work_folder() {
  static std::filesystem::path folder;
  return folder;
}

std::string rendered_brave_page() {
  const Json cards = Json::array(
      {Json{{"title", "Brave one"}, {"url", "https://brave-one.example/"}, {"snippet", "First"},
            {"sourceTimestamp", nullptr}},
       Json{{"title", "Brave two"}, {"url", "https://brave-two.example/"}, {"snippet", "Second"},
            {"sourceTimestamp", nullptr}}});
  return foundation::write_compact_json(Json{{"readyState", "complete"},
                                             {"pageUrl", "https://search.brave.com/search?q=x"},
                                             {"title", "x - Brave Search"},
                                             {"bodyPreview", "results"},
                                             {"noResultsMarker", nullptr},
                                             {"results", cards}});
}

class CoordinatorEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    coordinator_work_folder() = std::filesystem::temp_directory_path() /
                                ("vask-coordinator-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(coordinator_work_folder() / "profiles");
    ::setenv("TMPDIR", (coordinator_work_folder() / "profiles").c_str(), 1);
    ::setenv("VASK_HEADLESS_CHROMIUM_PATH", VASK_FAKE_HEADLESS_BROWSER, 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(coordinator_work_folder()); }

  void SetUp() override {
    const std::string id = std::to_string(++scenario_count_);
    const auto scenario = coordinator_work_folder() / ("scenario-" + id + ".json");
    browser_log_ = coordinator_work_folder() / ("log-" + id);
    std::ofstream(scenario) << Json{{"mode", "normal"}, {"pages", Json::array({rendered_brave_page()})}}.dump();
    settings_.duckduckgo = duckduckgo::fixtures::loopback_settings(server_, lookups_);
    settings_.browser_extra_arguments = {"--fake-scenario=" + scenario.string(),
                                         "--fake-log=" + browser_log_.string()};
  }

  int browser_starts() const {
    std::ifstream log(browser_log_);
    std::string line;
    int count = 0;
    while (std::getline(log, line)) ++count;
    return count;
  }

  ProviderAdapters adapters() const { return provider_adapters(settings_); }

  LoopbackServer server_{LoopbackScheme::https_self_signed, 0, duckduckgo::fixtures::kProviderHosts};
  std::shared_ptr<std::atomic<int>> lookups_ = std::make_shared<std::atomic<int>>(0);
  PublicSearchSettings settings_;
  std::filesystem::path browser_log_;
  static inline int scenario_count_ = 0;
};

// Short budgets keep the table quick: 1.5 s for the primary, 4.5 s for the browser.
ProviderSingleQueryPlan quick_plan(std::uint64_t minimum = 1) {
  return *ProviderSingleQueryPlan::create("query_1", "rust async", "und", 5, minimum, 0, 6000,
                                          1500, 4500);
}

TEST_F(CoordinatorEndToEnd, RetrievalSelectsThePrimaryCardsWithOneReceipt) {
  server_.serve("/lite/", html_reply(lite_page(duckduckgo::fixtures::good_cards(3))));
  const auto plan = quick_plan();
  const auto run = execute_single_query_provider_policy(plan, nullptr, adapters());
  ASSERT_TRUE(run) << run.error().code << ": " << run.error().message;
  EXPECT_EQ(run->attempt_receipts.size(), 1U);
  EXPECT_EQ(run->records.size(), 3U);
  EXPECT_EQ(run->adapter_results[0].url, "https://site1.example/page");
  EXPECT_EQ(browser_starts(), 0);
  EXPECT_TRUE(verify_single_query_provider_contract(plan, run->attempt_receipts,
                                                    run->coordinator_receipt, run->records));
}

TEST_F(CoordinatorEndToEnd, RecoverablePrimaryAnswersFallBackToTheBrowser) {
  ScriptedReply stall = html_reply("");
  stall.stream = true;
  stall.pieces = {"<html>", "</html>"};
  stall.pause_between_pieces = 3s;
  struct Case {
    const char* name;
    ScriptedReply reply;
    ProviderFallbackReason reason;
  };
  const std::vector<Case> cases = {
      {"429", html_reply("", 429), ProviderFallbackReason::primary_rate_limited},
      {"403", html_reply("", 403), ProviderFallbackReason::primary_challenge},
      {"500", html_reply("", 500), ProviderFallbackReason::primary_unavailable},
      {"stall", stall, ProviderFallbackReason::primary_timeout},
      {"no results", html_reply(lite_page({}, true, "<div class='no-results'>No results.</div>")),
       ProviderFallbackReason::primary_confirmed_no_results},
      {"too few cards", html_reply(lite_page(duckduckgo::fixtures::good_cards(1))),
       ProviderFallbackReason::primary_below_minimum_canonical_result_count},
  };
  const auto plan = quick_plan(2);
  for (const Case& c : cases) {
    server_.serve("/lite/", c.reply);
    const auto run = execute_single_query_provider_policy(plan, nullptr, adapters());
    ASSERT_TRUE(run) << c.name << ": " << run.error().code << ": " << run.error().message;
    ASSERT_EQ(run->attempt_receipts.size(), 2U) << c.name;
    EXPECT_EQ(run->coordinator_receipt.fallback_reason, c.reason) << c.name;
    EXPECT_EQ(run->coordinator_receipt.selected_provider, PublicSearchProviderId::brave_search);
    EXPECT_EQ(run->records.at(0).canonical_url, "https://brave-one.example/") << c.name;
    EXPECT_TRUE(verify_single_query_provider_contract(plan, run->attempt_receipts,
                                                      run->coordinator_receipt, run->records))
        << c.name;
  }
}

TEST_F(CoordinatorEndToEnd, IntegrityAndOriginFailuresNeverStartTheBrowser) {
  LoopbackServer elsewhere(LoopbackScheme::https_self_signed, 0, {"evil.example"});
  settings_.duckduckgo.routes.push_back(duckduckgo::fixtures::route_to("evil.example", elsewhere));
  ScriptedReply json = html_reply("{}");
  json.content_type = "application/json";
  struct Case {
    ScriptedReply reply;
    const char* code;
  };
  for (const Case& c : {Case{json, "duckduckgo_content_type_invalid"},
                        Case{duckduckgo::fixtures::redirect_reply("https://evil.example/lite/"),
                             "duckduckgo_origin_policy_violation"}}) {
    server_.serve("/lite/", c.reply);
    const auto run = execute_single_query_provider_policy(quick_plan(), nullptr, adapters());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().code, c.code);
    EXPECT_EQ(run.error().attempt_receipts.size(), 1U);
    EXPECT_EQ(run.error().coordinator_receipt.final_disposition,
              ProviderCoordinatorDisposition::technical_failure);
  }
  EXPECT_EQ(browser_starts(), 0);
  EXPECT_EQ(elsewhere.connection_count(), 0U);
}

TEST_F(CoordinatorEndToEnd, ResearchRunFallsBackWhenOneQueryFoundNothing) {
  server_.serve_in_turn(
      "/lite/", {html_reply(lite_page(duckduckgo::fixtures::good_cards(2))),
                 html_reply(lite_page({}, true, "<div class='no-results'>No results.</div>")),
                 html_reply(lite_page(duckduckgo::fixtures::good_cards(2)))});
  const auto plan = *ProviderResearchPlan::create(
      {{"q1", "alpha"}, {"q2", "beta"}, {"q3", "gamma"}}, 3, 2, 0, 20000);
  const auto run = execute_research_provider_policy(plan, nullptr, adapters());
  ASSERT_TRUE(run) << run.error().code << ": " << run.error().message;
  EXPECT_EQ(server_.request_count(), 3U);
  EXPECT_EQ(run->coordinator_receipt.fallback_reason,
            ProviderFallbackReason::primary_confirmed_no_results);
  EXPECT_EQ(run->coordinator_receipt.selected_provider, PublicSearchProviderId::brave_search);
  EXPECT_EQ(run->records.size(), 6U);
  EXPECT_TRUE(verify_research_provider_contract(plan, run->attempt_receipts,
                                                run->coordinator_receipt, run->records));
}

TEST_F(CoordinatorEndToEnd, OneRetryMakesExactlyTwoRequests) {
  server_.serve("/lite/", html_reply("", 429));
  const auto plan = *ProviderResearchPlan::create({{"q1", "alpha"}}, 3, 1, 1, 20000);
  const auto run = execute_research_provider_policy(plan, nullptr, adapters());
  ASSERT_TRUE(run) << run.error().code;
  EXPECT_EQ(server_.request_count(), 2U);
  EXPECT_EQ(run->attempt_receipts[0].query_terminal_ledger[0].attempt_count, 2);
  EXPECT_EQ(run->coordinator_receipt.fallback_reason, ProviderFallbackReason::primary_rate_limited);
  EXPECT_TRUE(verify_research_provider_contract(plan, run->attempt_receipts,
                                                run->coordinator_receipt, run->records));
}

TEST_F(CoordinatorEndToEnd, AirGapModeRefusesWithoutARequestOrABrowser) {
  server_.serve("/lite/", html_reply("", 429));
  network::airgap::activate();
  const auto run = execute_single_query_provider_policy(quick_plan(), nullptr, adapters());
  network::airgap::deactivate();
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "air_gap_mode_active");
  EXPECT_EQ(server_.connection_count(), 0U);
  EXPECT_EQ(browser_starts(), 0);
}

TEST_F(CoordinatorEndToEnd, AirGapModeSwitchedOnMidRunEndsTheRun) {
  ScriptedReply stall = html_reply("");
  stall.stream = true;
  stall.pieces = {"<html>", "</html>"};
  stall.pause_between_pieces = 5s;
  server_.serve("/lite/", stall);
  const auto plan = *ProviderSingleQueryPlan::create("query_1", "rust async", "und", 5, 1, 0,
                                                     60000, 30000, 30000);
  auto running = std::async(std::launch::async, [&] {
    return execute_single_query_provider_policy(plan, nullptr, adapters());
  });
  ASSERT_TRUE(test_support::eventually([&] { return server_.request_count() == 1; }));
  network::airgap::activate();  // returns once the run has let go of its egress unit
  EXPECT_EQ(network::airgap::ACTIVE_EGRESS.load(), 0U);
  const auto run = running.get();
  network::airgap::deactivate();
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "air_gap_mode_active");
  EXPECT_EQ(browser_starts(), 0);
}

}  // namespace
}  // namespace vask::execution::web::provider
