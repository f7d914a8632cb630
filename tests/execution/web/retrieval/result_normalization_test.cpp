#include "execution/web/retrieval/result_normalization.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::execution::web::retrieval {
namespace {

SearchResultSnippet card(std::string url, std::string title = "Title",
                         std::string snippet = "Snippet") {
  return {std::move(title), std::move(url), std::move(snippet), std::nullopt};
}

std::string redirect_to(const std::string& target) {
  std::string encoded;
  for (char c : target) {
    if (c == ':' || c == '/' || c == '?' || c == '&' || c == '=' || c == '%') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      encoded += '%';
      encoded += kHex[static_cast<unsigned char>(c) >> 4U];
      encoded += kHex[static_cast<unsigned char>(c) & 0xFU];
    } else {
      encoded += c;
    }
  }
  return "https://search.brave.com/a/redirect?click=1&url=" + encoded;
}

std::vector<std::string> urls(const std::vector<SearchResultSnippet>& cards) {
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c.url);
  return out;
}

TEST(NormalizeResults, DropsFiltersAndUnwraps) {
  const std::string three = redirect_to(redirect_to(redirect_to("https://deep.example/3")));
  const std::string four = redirect_to(three);
  std::vector<SearchResultSnippet> raw = {
      card("https://Example.com/a#frag", "First", "one"),
      card("https://www.bing.com/search?q=x", "Bing", "b"),
      card("https://cn.bing.com/x", "Bing", "b"),
      card("http://plain.example/", "Http", "h"),
      card(redirect_to("https://target.example/page#x"), "Redirected", "r"),
      card(three, "Three", "three"),
      card(four, "Four", "four"),
      card("https://search.brave.com/r?destination=http%3A%2F%2Fx.example%2F&target=https%3A%2F%"
           "2Fy.example%2F",
           "Skips http", "s"),
      card("https://search.brave.com/redirect?other=https%3A%2F%2Fz.example%2F", "No key", "n"),
      card("https://www.reddit.com/r/x", "Forum", "f"),
      card("https://example.com/a", "Same URL", "dup"),
      card("https://other.example/", "First", "one"),
      card("https://blocked.example/", "Damn", "x"),
      card("https://empty.example/", "\xE2\x80\x8B", "x"),
  };
  const std::vector<SearchResultSnippet> out = normalize_results(std::move(raw), 10);
  EXPECT_EQ(urls(out), (std::vector<std::string>{"https://example.com/a",
                                                 "https://target.example/page",
                                                 "https://deep.example/3", "https://y.example/"}));
}

TEST(NormalizeResults, BoundsTextsKeepsCleanTimestampsAndStopsAtTheLimit) {
  SearchResultSnippet long_card = card("https://a.example/", std::string(200, 't'),
                                       std::string(500, 's'));
  long_card.source_timestamp = "  3 days ago ";
  SearchResultSnippet control = card("https://b.example/", "B", "b");
  control.source_timestamp = "20\n24";
  const auto out = normalize_results({long_card, control, card("https://c.example/")}, 2);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0].title.size(), 180U);
  EXPECT_EQ(out[0].snippet.size(), 420U);
  EXPECT_EQ(out[0].source_timestamp, "3 days ago");
  EXPECT_EQ(out[1].source_timestamp, std::nullopt);
}

TEST(PushUniqueResult, RefusesDuplicatesAndAFullList) {
  std::vector<SearchResultSnippet> list;
  push_unique_result(list, card("https://a.example/", "A", "a"));
  push_unique_result(list, card("https://a.example/", "Other", "other"));
  push_unique_result(list, card("https://b.example/", "A", "a"));
  push_unique_result(list, card("https://c.example/", "A", "c"));
  EXPECT_EQ(urls(list), (std::vector<std::string>{"https://a.example/", "https://c.example/"}));
  while (list.size() < kMaxSearchResults) {
    push_unique_result(list, card("https://" + std::to_string(list.size()) + ".example/",
                                  std::to_string(list.size()), "s"));
  }
  const auto full = list;
  push_unique_result(list, card("https://new.example/", "New", "new"));
  EXPECT_EQ(list, full);
}

}  // namespace
}  // namespace vask::execution::web::retrieval
