#include "execution/web/retrieval/headless/brave_search.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "network/airgap.hpp"

namespace vask::execution::web::retrieval {
namespace {

using namespace std::chrono_literals;
using foundation::Json;
using provider::ProviderOwnedResourceCleanupStatus;

std::filesystem::path& work_folder() {
  static std::filesystem::path folder;
  return folder;
}

// Every search of these tests runs the fake browser with its profiles in a folder of the test.
class BraveSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_folder() = std::filesystem::temp_directory_path() /
                    ("vask-brave-search-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work_folder() / "profiles");
    ::setenv("TMPDIR", (work_folder() / "profiles").c_str(), 1);
    ::setenv("VASK_HEADLESS_CHROMIUM_PATH", VASK_FAKE_HEADLESS_BROWSER, 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(work_folder()); }

  // Writes a scenario and returns the browser arguments that select it.
  std::vector<std::string> scenario(const std::string& mode, const Json& pages = Json::array()) {
    scenario_file_ = work_folder() / ("scenario-" + std::to_string(++count_) + ".json");
    std::ofstream(scenario_file_) << Json{{"mode", mode}, {"pages", pages}}.dump();
    log_file_ = work_folder() / ("log-" + std::to_string(count_));
    return {"--fake-scenario=" + scenario_file_.string(), "--fake-log=" + log_file_.string()};
  }

  int starts() const {
    std::ifstream log(log_file_);
    std::string line;
    int count = 0;
    while (std::getline(log, line)) ++count;
    return count;
  }

  // No profile folder is left, and no process started for this scenario is alive.
  void expect_nothing_left() const {
    EXPECT_TRUE(std::filesystem::is_empty(work_folder() / "profiles"));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream cmdline(entry.path() / "cmdline");
      std::stringstream text;
      text << cmdline.rdbuf();
      std::string stat;
      std::getline(std::ifstream(entry.path() / "stat"), stat);
      const bool zombie = stat.rfind(')') != std::string::npos &&
                          stat.substr(stat.rfind(')') + 2, 1) == "Z";
      if (!zombie) {
        EXPECT_EQ(text.str().find(scenario_file_.string()), std::string::npos)
            << "left running: " << entry.path();
      }
    }
  }

  std::filesystem::path scenario_file_;
  std::filesystem::path log_file_;
  static inline int count_ = 0;  // across tests, so no two scenarios share a file
};

Json card(const std::string& url, const std::string& title, const std::string& snippet) {
  return {{"title", title}, {"url", url}, {"snippet", snippet}, {"sourceTimestamp", nullptr}};
}

std::string page(const std::string& ready, const Json& results,
                 const std::string& url = "https://search.brave.com/search?q=x",
                 const Json& marker = nullptr, const std::string& title = "x - Brave Search") {
  return foundation::write_compact_json(Json{{"readyState", ready},
                                             {"pageUrl", url},
                                             {"title", title},
                                             {"bodyPreview", "results"},
                                             {"noResultsMarker", marker},
                                             {"results", results}});
}

TEST_F(BraveSearch, ScriptedPagesGiveTheMergedCardsOnceStable) {
  const Json pages = Json::array(
      {page("interactive", Json::array({card("https://a.example/", "A", "short")})),
       page("complete", Json::array({card("https://a.example/#x", "A", "a longer snippet"),
                                     card("https://b.example/", "B", "b")})),
       page("complete", Json::array({card("https://b.example/", "B", "b")}))});
  const auto arguments = scenario("normal", pages);
  const BraveSearchOutcome result =
      retrieve_brave_sources_with_timeout_observed("  x  ", std::nullopt, 10s, nullptr, arguments);
  ASSERT_TRUE(result.outcome.has_value()) << result.outcome.error().message;
  // The last reading's cards come first; a card it no longer shows stays, with its best text.
  ASSERT_EQ(result.outcome->size(), 2U);
  EXPECT_EQ((*result.outcome)[0].url, "https://b.example/");
  EXPECT_EQ((*result.outcome)[1].url, "https://a.example/");
  EXPECT_EQ((*result.outcome)[1].snippet, "a longer snippet");
  EXPECT_EQ(result.cleanup_status, ProviderOwnedResourceCleanupStatus::verified);
  EXPECT_EQ(starts(), 1);
  expect_nothing_left();
}

struct Misbehaviour {
  const char* mode;
  const char* code;
  ProviderOwnedResourceCleanupStatus cleanup;
};

TEST_F(BraveSearch, EachMisbehaviourGivesItsCodeAndIsCleanedUp) {
  using enum ProviderOwnedResourceCleanupStatus;
  const Misbehaviour cases[] = {
      {"exit", "headless_browser_stopped", not_established},
      {"no-listener", "headless_browser_startup_timeout", not_established},
      {"no-page", "headless_browser_page_unavailable", verified},
      {"oversized", "headless_cdp_response_too_large", verified},
      {"close", "headless_cdp_closed", verified},
      {"error", "headless_cdp_command_failed", verified},
      {"bad-json", "headless_cdp_response_invalid", verified},
      {"stall", "headless_search_no_results", verified},
      {"grandchild", "headless_search_no_results", verified},
  };
  const Json empty_page = Json::array({page("complete", Json::array())});
  for (const Misbehaviour& c : cases) {
    const auto arguments = scenario(c.mode, empty_page);
    const BraveSearchOutcome result =
        retrieve_brave_sources_with_timeout_observed("x", 5, 1500ms, nullptr, arguments);
    ASSERT_FALSE(result.outcome.has_value()) << c.mode;
    EXPECT_EQ(result.outcome.error().code, c.code) << c.mode << ": " << result.outcome.error().message;
    EXPECT_EQ(result.cleanup_status, c.cleanup) << c.mode;
    expect_nothing_left();
  }
}

TEST_F(BraveSearch, EventsForeignIdsAndPingsInsideFragmentsAreHandled) {
  const Json pages =
      Json::array({page("complete", Json::array({card("https://a.example/", "A", "a")}))});
  for (const char* mode : {"events-first", "ping-fragmented"}) {
    const BraveSearchOutcome result = retrieve_brave_sources_with_timeout_observed(
        "x", std::nullopt, 10s, nullptr, scenario(mode, pages));
    ASSERT_TRUE(result.outcome.has_value()) << mode << ": " << result.outcome.error().message;
    EXPECT_EQ(result.outcome->size(), 1U) << mode;
    expect_nothing_left();
  }
}

TEST_F(BraveSearch, DiagnosesEmptyPagesAtTheDeadline) {
  const Json marker = "[data-type='no-results']";
  const std::pair<std::string, const char*> cases[] = {
      {page("complete", Json::array(), "https://search.brave.com/search?q=x", marker),
       "headless_search_confirmed_no_results"},
      {page("complete", Json::array(), "https://search.brave.com/search/?q=x", marker),
       "headless_search_no_results"},
      {page("complete", Json::array(), "http://search.brave.com/search?q=x", marker),
       "headless_search_no_results"},
  };
  for (const auto& [text, code] : cases) {
    const BraveSearchOutcome result = retrieve_brave_sources_with_timeout_observed(
        "x", std::nullopt, 800ms, nullptr, scenario("normal", Json::array({text})));
    ASSERT_FALSE(result.outcome.has_value());
    EXPECT_EQ(result.outcome.error().code, code) << result.outcome.error().message;
  }
}

TEST_F(BraveSearch, ChallengeWordsCountOnlyOutsideTheQueryOnPagesWithoutCards) {
  const Json challenge = Json::array(
      {page("complete", Json::array(), "https://search.brave.com/search", nullptr, "CAPTCHA")});
  auto result = retrieve_brave_sources_with_timeout_observed(
      "x", std::nullopt, 5s, nullptr, scenario("normal", challenge));
  ASSERT_FALSE(result.outcome.has_value());
  EXPECT_EQ(result.outcome.error().code, "headless_search_challenge");

  // A search about captchas echoes the word in its title and still gives its cards.
  const Json about = Json::array({page("complete",
                                       Json::array({card("https://a.example/", "Captcha", "a")}),
                                       "https://search.brave.com/search", nullptr,
                                       "captcha solver - Brave Search")});
  result = retrieve_brave_sources_with_timeout_observed("captcha solver", std::nullopt, 5s,
                                                        nullptr, scenario("normal", about));
  EXPECT_TRUE(result.outcome.has_value());
}

TEST_F(BraveSearch, RefusalsStartNoBrowser) {
  const std::atomic<bool> cancelled{true};
  const std::pair<BraveSearchOutcome, const char*> refused[] = {
      {retrieve_brave_sources_with_timeout_observed("   ", std::nullopt, 5s, &cancelled,
                                                    scenario("normal")),
       "headless_search_cancelled"},
      {retrieve_brave_sources_with_timeout_observed(std::string(501, 'q'), std::nullopt, 5s,
                                                    nullptr, scenario("normal")),
       "headless_search_query_invalid"},
      {retrieve_brave_sources_with_timeout_observed("a\tb", std::nullopt, 5s, nullptr,
                                                    scenario("normal")),
       "headless_search_query_invalid"},
  };
  for (const auto& [result, code] : refused) {
    ASSERT_FALSE(result.outcome.has_value());
    EXPECT_EQ(result.outcome.error().code, code);
    EXPECT_EQ(result.cleanup_status, ProviderOwnedResourceCleanupStatus::not_required);
    EXPECT_EQ(starts(), 0);
  }
  network::airgap::activate();
  const auto args = scenario("normal");
  const BraveSearchOutcome air_gapped =
      retrieve_brave_sources_with_timeout_observed("x", std::nullopt, 5s, nullptr, args);
  network::airgap::deactivate();
  ASSERT_FALSE(air_gapped.outcome.has_value());
  EXPECT_EQ(air_gapped.outcome.error().code, "air_gap_mode_active");
  EXPECT_EQ(air_gapped.cleanup_status, ProviderOwnedResourceCleanupStatus::not_required);
  EXPECT_EQ(starts(), 0);
}

TEST_F(BraveSearch, AirGapSwitchedOnMidSearchEndsItAtTheNextPoll) {
  // A page that never completes keeps the search polling until the deadline.
  const auto arguments = scenario(
      "normal", Json::array({page("interactive", Json::array({card("https://a.example/", "A", "a")}))}));
  BraveSearchOutcome result;
  std::thread search([&] {
    result = retrieve_brave_sources_with_timeout_observed("x", std::nullopt, 20s, nullptr, arguments);
  });
  while (starts() == 0) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(500ms);
  network::airgap::activate();  // returns once the search has let go of its egress
  search.join();
  network::airgap::deactivate();
  ASSERT_FALSE(result.outcome.has_value());
  EXPECT_EQ(result.outcome.error().code, "air_gap_mode_active");
  EXPECT_EQ(result.cleanup_status, ProviderOwnedResourceCleanupStatus::verified);
  expect_nothing_left();
}

}  // namespace
}  // namespace vask::execution::web::retrieval
