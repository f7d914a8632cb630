// Lite result pages in the shape the provider serves: a search form, then a table with one row
// for each result's link, one for its snippet and one for its address line.
#pragma once

#include <string>
#include <vector>

namespace vask::execution::web::duckduckgo::fixtures {

struct LiteCard {
  std::string href;
  std::string title;
  std::string snippet;
};

inline std::string lite_page(const std::vector<LiteCard>& cards, bool with_form = true,
                             const std::string& extra = {}) {
  std::string page = "<!DOCTYPE html><html><head><title>Search</title></head><body>";
  if (with_form) {
    page += "<form action=\"/lite/\" method=\"post\"><input name=\"q\" value=\"x\"></form>";
  }
  page += extra + "<table>";
  int n = 0;
  for (const LiteCard& card : cards) {
    ++n;
    page += "<tr><td>" + std::to_string(n) + ".&nbsp;</td><td><a rel=\"nofollow\" href=\"" +
            card.href + "\" class='result-link'>" + card.title + "</a></td></tr>";
    page += "<tr><td>&nbsp;</td><td class='result-snippet'>" + card.snippet + "</td></tr>";
    page += "<tr><td>&nbsp;</td><td><span class='link-text'>example</span></td></tr>";
  }
  return page + "</table></body></html>";
}

inline std::vector<LiteCard> good_cards(int count) {
  std::vector<LiteCard> cards;
  for (int i = 1; i <= count; ++i) {
    cards.push_back({"https://site" + std::to_string(i) + ".example/page",
                     "Result " + std::to_string(i), "Snippet " + std::to_string(i)});
  }
  return cards;
}

}  // namespace vask::execution::web::duckduckgo::fixtures
