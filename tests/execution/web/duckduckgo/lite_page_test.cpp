#include "execution/web/duckduckgo/lite_page.hpp"

#include <gtest/gtest.h>

#include <string>

#include "lite_page_fixtures.hpp"

namespace vask::execution::web::duckduckgo {
namespace {

using fixtures::good_cards;
using fixtures::lite_page;
using Reason = provider::ProviderResultRejectionReason;

const DuckDuckGoSettings kSettings;

TEST(LitePage, ReadsCardsFromTableRowsWithTheirSnippetRow) {
  const ParsedDocument parsed = parse_lite_page(lite_page(good_cards(2)), 10, kSettings);
  ASSERT_EQ(parsed.accepted.size(), 2U);
  EXPECT_EQ(parsed.accepted[0].title, "Result 1");
  EXPECT_EQ(parsed.accepted[0].snippet, "Snippet 1");
  EXPECT_EQ(parsed.accepted[1].canonical_url, "https://site2.example/page");
  EXPECT_EQ(parsed.accepted[1].provider_order, 2U);
  EXPECT_TRUE(parsed.provider_identity);
  EXPECT_FALSE(parsed.confirmed_no_results);
  EXPECT_TRUE(parsed.rejected.empty());
}

TEST(LitePage, ReadsCardsOfTheHtmlLayout) {
  const std::string page =
      "<html><body><div class='result'><h2><a class='result__a' href='https://a.example/'>A "
      "<b>page</b></a></h2><a class='result__snippet' href='https://a.example/'>About  A</a>"
      "</div></body></html>";
  const ParsedDocument parsed = parse_lite_page(page, 10, kSettings);
  ASSERT_EQ(parsed.accepted.size(), 1U);
  EXPECT_EQ(parsed.accepted[0].title, "A page");
  EXPECT_EQ(parsed.accepted[0].snippet, "About A");
}

TEST(LitePage, JoinsTextNodesWithOneSpace) {
  const ParsedDocument parsed =
      parse_lite_page(lite_page({{"https://a.example/", "Foo<b>Bar</b>", "s"}}), 10, kSettings);
  ASSERT_EQ(parsed.accepted.size(), 1U);
  EXPECT_EQ(parsed.accepted[0].title, "Foo Bar");
}

TEST(LitePage, StopsAtMaxResultsCountingTheNextLinkAsSeen) {
  const ParsedDocument parsed = parse_lite_page(lite_page(good_cards(5)), 3, kSettings);
  ASSERT_EQ(parsed.accepted.size(), 3U);
  EXPECT_EQ(parsed.accepted[2].provider_order, 3U);
  EXPECT_EQ(parsed.result_links_seen, 4U);
}

TEST(LitePage, RejectsEachBadCardUnderItsReason) {
  struct Case {
    const char* name;
    fixtures::LiteCard card;
    std::optional<Reason> reason;
    std::string url = {};
  };
  const std::string outbound = "/l/?uddg=https%3A%2F%2Fdocs.example%2Fa%3Fb%3D1&rut=x";
  const std::vector<Case> cases = {
      {"plain http", {"http://a.example/", "t", "s"}, Reason::unsafe_destination},
      {"user info", {"https://u@a.example/", "t", "s"}, Reason::unsafe_destination},
      {"not a URL", {"javascript:void(0)", "t", "s"}, Reason::unsafe_destination},
      {"missing uddg", {"https://lite.duckduckgo.com/l/?x=1", "t", "s"}, Reason::unsafe_destination},
      {"uddg not absolute", {"https://lite.duckduckgo.com/l/?uddg=foo", "t", "s"},
       Reason::unsafe_destination},
      {"outbound link", {outbound, "t", "s"}, std::nullopt, "https://docs.example/a?b=1"},
      {"protocol-relative", {"//b.example/x#frag", "t", "s"}, std::nullopt, "https://b.example/x"},
      {"other link on an approved host", {"/about", "t", "s"}, std::nullopt,
       "https://duckduckgo.com/about"},
      {"control character in title", {"https://a.example/", "t\u0085", "s"}, Reason::unsafe_text},
      {"empty title", {"https://a.example/", " ", "s"}, Reason::empty_title},
      {"empty snippet", {"https://a.example/", "t", "  "}, Reason::empty_snippet},
  };
  for (const Case& c : cases) {
    const ParsedDocument parsed = parse_lite_page(lite_page({c.card}), 10, kSettings);
    if (c.reason) {
      EXPECT_TRUE(parsed.accepted.empty()) << c.name;
      EXPECT_EQ(parsed.rejected, (provider::RejectedResultCounts{{*c.reason, 1}})) << c.name;
    } else {
      ASSERT_EQ(parsed.accepted.size(), 1U) << c.name;
      EXPECT_EQ(parsed.accepted[0].canonical_url, c.url) << c.name;
    }
  }
}

TEST(LitePage, SecondLinkToTheSameDestinationIsADuplicate) {
  const ParsedDocument parsed = parse_lite_page(
      lite_page({{"https://a.example/x#one", "t", "s"}, {"https://a.example/x#two", "u", "v"}}), 10,
      kSettings);
  ASSERT_EQ(parsed.accepted.size(), 1U);
  EXPECT_EQ(parsed.rejected, (provider::RejectedResultCounts{{Reason::duplicate_destination, 1}}));
  EXPECT_EQ(parsed.result_links_seen, 2U);
}

TEST(LitePage, ConfirmsNoResultsOnlyOnTheProvidersOwnPage) {
  const std::string notice = "<div class='no-results'>No  results.</div>";
  EXPECT_TRUE(parse_lite_page(lite_page({}, true, notice), 10, kSettings).confirmed_no_results);
  const ParsedDocument foreign = parse_lite_page(lite_page({}, false, notice), 10, kSettings);
  EXPECT_FALSE(foreign.provider_identity);
  EXPECT_FALSE(foreign.confirmed_no_results);
  EXPECT_TRUE(parse_lite_page(lite_page({}, true,
                                        "<p class='result--no-result'>No results found for x</p>"),
                              10, kSettings)
                  .confirmed_no_results);
}

TEST(LitePage, ProviderIdentityNeedsTheFormOrBothWords) {
  const auto http_cards = std::vector<fixtures::LiteCard>{{"http://a.example/", "t", "s"}};
  // The fixture's links carry the class "result-link", so the page text holds that word.
  EXPECT_FALSE(parse_lite_page(lite_page(http_cards, false), 10, kSettings).provider_identity);
  EXPECT_TRUE(parse_lite_page(lite_page(http_cards, false, "DuckDuckGo"), 10, kSettings)
                  .provider_identity);
  EXPECT_TRUE(parse_lite_page(lite_page(http_cards, true), 10, kSettings).provider_identity);
}

TEST(LitePage, RateLimitWordsInSnippetsOfAcceptedCardsDoNotCount) {
  const auto cards = std::vector<fixtures::LiteCard>{
      {"https://http.example/429", "HTTP 429", "429 means Too Many Requests"}};
  EXPECT_FALSE(parse_lite_page(lite_page(cards), 10, kSettings).rate_limit);
  EXPECT_TRUE(parse_lite_page(lite_page({}, true, "<p>Too many requests</p>"), 10, kSettings)
                  .rate_limit);
}

TEST(LitePage, ChallengeMarkupCountsBesideAcceptedCards) {
  const ParsedDocument parsed = parse_lite_page(
      lite_page(good_cards(1), true, "<div class='anomaly-modal'></div>"), 10, kSettings);
  EXPECT_TRUE(parsed.verification_challenge);
  EXPECT_EQ(parsed.accepted.size(), 1U);
}

std::string nested_page(int depth) {
  std::string page = "<html><body><form action='/lite/'></form>";
  for (int i = 0; i < depth; ++i) page += "<div>";
  return page +
         "<a class='result-link' href='https://a.example/'>t</a><span class='result-snippet'>s"
         "</span>";
}

TEST(LitePage, DeepNestingIsReadWithoutRecursion) {
  EXPECT_EQ(parse_lite_page(nested_page(200), 10, kSettings).accepted.size(), 1U);
  // Past the parser's own depth limit the page ends early; reading it must still be safe.
  EXPECT_LE(parse_lite_page(nested_page(200'000), 10, kSettings).result_links_seen, 1U);
}

TEST(CleanText, CollapsesUnicodeWhiteSpace) {
  EXPECT_EQ(clean_text(" a\u00a0\u2003b\n\tc "), "a b c");
  EXPECT_EQ(clean_text(" \n "), "");
}

}  // namespace
}  // namespace vask::execution::web::duckduckgo
