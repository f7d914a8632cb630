// The fallback search through the installed Chromium. The fixture pages have the provider's card
// shape and are served over HTTPS on loopback under the provider's host name; only this test adds
// the browser flags that send that host to the loopback server, trust its certificate, and (when
// the tests run as root, as in a container) turn off Chromium's sandbox.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "execution/web/retrieval/headless/brave_search.hpp"
#include "execution/web/retrieval/source_hosts.hpp"
#include "support/loopback_server.hpp"

namespace vask::execution::web::retrieval {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackScheme;
using test_support::LoopbackServer;
using test_support::ScriptedReply;

constexpr const char* kResultsPage = R"HTML(<!doctype html>
<html><head><title>coffee - Brave Search</title></head><body>
<main>
  <div class="snippet" data-type="web">
    <a class="result-header" href="https://one.example/coffee#top"><div class="search-snippet-title">Coffee guide</div></a>
    <div class="generic-snippet"><div class="content">How to brew coffee at home.</div></div>
    <div class="result-meta">Published May 2023</div>
    <div class="sitelinks">
      <div class="snippet" data-type="web">
        <a class="result-header" href="https://one.example/sitelink"><div class="title">Site link</div></a>
        <p>A site link of the first result.</p>
      </div>
    </div>
  </div>
  <section id="locations">
    <h2>Coffee shops nearby</h2>
    <div class="locations-wrapper"><ul>
      <li><button class="item"><div class="title">Cafe One<span class="distance">0.1 km</span></div><div class="rating">4.5</div><address class="info-line">1 Main St</address><div class="r-hours">Open</div></button></li>
      <li><button class="item"><div class="title">Cafe Two</div><div class="rating">4.1</div></button></li>
      <li><button class="item"><div class="title">Cafe Three</div><div class="rating">3.9</div></button></li>
      <li><button class="item"><div class="title">Cafe Four</div><div class="rating">3.5</div></button></li>
    </ul></div>
  </section>
  <article data-type="web">
    <h2><a href="https://two.example/beans">Bean varieties</a></h2>
    <p>Arabica and robusta compared.</p>
    <div class="snippet" data-type="web"><h2><a href="https://nested.example/">Nested</a></h2><p>A card inside a card.</p></div>
  </article>
</main></body></html>)HTML";

constexpr const char* kNoResultsPage = R"HTML(<!doctype html>
<html><head><title>zzqx - Brave Search</title></head><body>
<div data-type="no-results">No results found for zzqx.</div></body></html>)HTML";

class BraveSearchChromium : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("VASK_HEADLESS_CHROMIUM_PATH", "/usr/bin/chromium", 1);
  }

  std::vector<std::string> browser_arguments() const {
    std::vector<std::string> arguments = {
        "--host-resolver-rules=MAP " + std::string(kBraveSearchHost) + ":443 127.0.0.1:" +
            server_.origin().substr(server_.origin().rfind(':') + 1),
        "--ignore-certificate-errors-spki-list=" + server_.certificate_spki_sha256_base64()};
    if (::geteuid() == 0) arguments.emplace_back("--no-sandbox");
    return arguments;
  }

  void serve(const char* html) {
    ScriptedReply reply;
    reply.content_type = "text/html; charset=utf-8";
    reply.pieces = {html};
    server_.serve("/search", reply);
  }

  LoopbackServer server_{LoopbackScheme::https_self_signed, 0, {std::string(kBraveSearchHost)}};
};

TEST_F(BraveSearchChromium, FixturePageGivesItsCardsWithoutSiteLinks) {
  ASSERT_TRUE(server_.listening());
  serve(kResultsPage);
  const BraveSearchOutcome result = retrieve_brave_sources_with_timeout_observed(
      "coffee", std::nullopt, 20s, nullptr, browser_arguments());
  ASSERT_TRUE(result.outcome.has_value()) << result.outcome.error().message;
  EXPECT_EQ(result.cleanup_status, provider::ProviderOwnedResourceCleanupStatus::verified);
  const std::vector<SearchResultSnippet>& cards = *result.outcome;
  ASSERT_EQ(cards.size(), 3U);
  EXPECT_EQ(cards[0].url, "https://one.example/coffee");
  EXPECT_EQ(cards[0].title, "Coffee guide");
  EXPECT_EQ(cards[0].snippet, "How to brew coffee at home. Published May 2023");
  EXPECT_EQ(cards[1].title, "Coffee shops nearby");
  EXPECT_TRUE(cards[1].url.starts_with("https://search.brave.com/search?q=coffee"));
  EXPECT_TRUE(cards[1].snippet.starts_with("Observed at ")) << cards[1].snippet;
  EXPECT_NE(cards[1].snippet.find("Cafe One | 4.5 | 1 Main St | Open"), std::string::npos);
  EXPECT_NE(cards[1].snippet.find("Cafe Three"), std::string::npos);
  EXPECT_EQ(cards[1].snippet.find("Cafe Four"), std::string::npos);
  EXPECT_EQ(cards[2].url, "https://two.example/beans");
  ASSERT_GE(server_.request_count(), 1U);
  EXPECT_EQ(server_.requests()[0].query, "q=coffee&source=web");
}

TEST_F(BraveSearchChromium, NoResultsPageIsConfirmed) {
  ASSERT_TRUE(server_.listening());
  serve(kNoResultsPage);
  const BraveSearchOutcome result = retrieve_brave_sources_with_timeout_observed(
      "zzqx", std::nullopt, 6s, nullptr, browser_arguments());
  ASSERT_FALSE(result.outcome.has_value());
  EXPECT_EQ(result.outcome.error().code, "headless_search_confirmed_no_results")
      << result.outcome.error().message;
  EXPECT_EQ(result.cleanup_status, provider::ProviderOwnedResourceCleanupStatus::verified);
}

}  // namespace
}  // namespace vask::execution::web::retrieval
