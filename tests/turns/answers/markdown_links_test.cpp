#include "turns/answers/markdown_links.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vask::turns::answers {
namespace {

using Urls = std::set<std::string>;

TEST(MarkdownLinks, InlineDestinationsAndBareUrls) {
  struct Case {
    std::string_view text;
    Urls inline_links;
    Urls cited;
  };
  const Case cases[] = {
      {"See [A](https://a.example/x) now.", {"https://a.example/x"}, {"https://a.example/x"}},
      {"[A](<https://a.example/a b> \"title\")", {"https://a.example/a b"},
       {"https://a.example/a b"}},
      {"[A](HTTPS://A.example)", {"HTTPS://A.example"}, {"HTTPS://A.example"}},
      {"Read https://b.example/page.", {}, {"https://b.example/page"}},
      {"(see https://b.example/p(1)) and <https://c.example/>", {},
       {"https://b.example/p(1)", "https://c.example/"}},
      {"`https://code.example` and ![img](https://img.example/x.png)", {}, {}},
      {"[https://label.example](./relative) [x] [mail](mailto:a@b.c)", {}, {}},
      {"[see https://in.example]", {}, {"https://in.example]"}},
      {"HTTPS://CAPS.example in capitals", {}, {"HTTPS://CAPS.example"}},
      // Schemes in any case, autolinks without slashes, and destinations judged after decoding.
      {"<Https://a.example/> <HTTPS:b.example> <mailto:c@d.example>", {},
       {"Https://a.example/", "HTTPS:b.example"}},
      {"[a](&#104;ttps://a.example) [b](https&colon;//b.example) [c](https\\://c.example)",
       {"&#104;ttps://a.example", "https&colon;//b.example", "https\\://c.example"},
       {"&#104;ttps://a.example", "https&colon;//b.example", "https\\://c.example"}},
      {"[a](&amp;https://a.example) [b](https&#0;//b.example) [c](\\https://c.example)", {},
       {}},
      // Reference definitions, also with the destination on the next line.
      {"[a]\n\n[a]: HTTPS&#58;//a.example \"A\"\n[b]:\n  <https&#58;//b.example/x y>", {},
       {"HTTPS&#58;//a.example", "https&#58;//b.example/x y"}},
      {"Note [1]: see below.", {}, {}},
      // A link inside brackets that are not a link.
      {"[see [x](https://in.example/)]", {}, {"https://in.example/"}},
      {"no links here", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(markdown_http_link_destinations(c.text), c.inline_links) << c.text;
    EXPECT_EQ(markdown_cited_http_urls(c.text), c.cited) << c.text;
  }
}

TEST(MarkdownLinks, UnterminatedLinkIsRefused) {
  for (std::string_view text : {"[A](https://a.example", "[A](<https://a.example)", "[A](x\\"}) {
    EXPECT_EQ(markdown_http_link_destinations(text).error(), kInvalidMarkdownLink) << text;
    EXPECT_EQ(markdown_cited_http_urls(text).error(), kInvalidMarkdownLink) << text;
  }
  for (std::string_view text : {"[a]: <https://a.example\nx>", "[a]:\n<https://a.example"}) {
    EXPECT_EQ(markdown_cited_http_urls(text).error(), kInvalidMarkdownLink) << text;
  }
}

}  // namespace
}  // namespace vask::turns::answers
