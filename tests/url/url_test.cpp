#include "url/url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vask::url {
namespace {

struct SerializeCase {
  const char* input;
  const char* serialized;
  const char* origin;
};

TEST(Url, SerializesAsTheStandardDoes) {
  const SerializeCase cases[] = {
      {"HTTPS://Example.COM/a?b=1#frag", "https://example.com/a?b=1#frag", "https://example.com"},
      {"https://example.com", "https://example.com/", "https://example.com"},
      {"https://example.com:443/x", "https://example.com/x", "https://example.com"},
      {"https://example.com:8443/x", "https://example.com:8443/x", "https://example.com:8443"},
      {"http://example.com:80/", "http://example.com/", "http://example.com"},
      {"ws://127.0.0.1:9222/devtools/page/1", "ws://127.0.0.1:9222/devtools/page/1",
       "ws://127.0.0.1:9222"},
      {"https://example.com/a/./b/../c", "https://example.com/a/c", "https://example.com"},
      {"https://example.com/a?", "https://example.com/a?", "https://example.com"},
      {"https://example.com/a#", "https://example.com/a#", "https://example.com"},
      {"https://bücher.example/ä?ö#ü", "https://xn--bcher-kva.example/%C3%A4?%C3%B6#%C3%BC",
       "https://xn--bcher-kva.example"},
      {"https://example.com/\"{x}\"?'q'", "https://example.com/%22%7Bx%7D%22?%27q%27",
       "https://example.com"},
      {"https://[2001:DB8:0:0:0:0:0:1]:8080/", "https://[2001:db8::1]:8080/",
       "https://[2001:db8::1]:8080"},
      {"https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/", "https://[1:0:0:2::3]"},
      {"https://[1:0:2:3:4:5:6:7]/", "https://[1:0:2:3:4:5:6:7]/", "https://[1:0:2:3:4:5:6:7]"},
      {"https://[::ffff:1.2.3.4]/", "https://[::ffff:102:304]/", "https://[::ffff:102:304]"},
      {"https://user:pa ss@example.com/", nullptr, nullptr},
      {"https://user:p@example.com/", "https://user:p@example.com/", "https://example.com"},
      {"mailto:someone@example.com", nullptr, nullptr},
      {"https:example.com", nullptr, nullptr},
      {"https:///example.com", nullptr, nullptr},
      {" https://example.com/", nullptr, nullptr},
      {"https://exa\tmple.com/", nullptr, nullptr},
      {"https://example.com\\a", nullptr, nullptr},
      {"https://[fe80::1%25eth0]/", nullptr, nullptr},
      {"https://0x7f.1/", "https://127.0.0.1/", "https://127.0.0.1"},
      {"https://0x7g.1/", nullptr, nullptr},
      {"https://example.com/%2e%2E/x", nullptr, nullptr},
      {"https://a%41.example/", "https://aa.example/", "https://aa.example"},
      {"https://example.com:70000/", nullptr, nullptr},
  };
  for (const SerializeCase& c : cases) {
    const auto parsed = parse(c.input);
    if (c.serialized == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << c.input;
      if (!parsed) {
        EXPECT_EQ(parsed.error().code, kUrlInvalid);
      }
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.input << ": " << parsed.error().message;
    EXPECT_EQ(serialize(*parsed), c.serialized) << c.input;
    EXPECT_EQ(origin(*parsed), c.origin) << c.input;
    // A serialisation reads back as itself.
    const auto again = parse(serialize(*parsed));
    ASSERT_TRUE(again.has_value()) << c.input;
    EXPECT_EQ(*again, *parsed) << c.input;
  }
}

TEST(Url, ReportsTheHostKind) {
  EXPECT_EQ(parse("https://example.com/")->host_kind, HostKind::domain);
  EXPECT_EQ(parse("https://127.0.0.1/")->host_kind, HostKind::ipv4);
  EXPECT_EQ(parse("https://[::1]/")->host_kind, HostKind::ipv6);
}

TEST(Url, DropsTheFragmentEvenWhenEmpty) {
  EXPECT_EQ(serialize(without_fragment(*parse("https://example.com/a?q#"))),
            "https://example.com/a?q");
  EXPECT_EQ(serialize(without_fragment(*parse("https://example.com/a#x"))), "https://example.com/a");
}

TEST(Url, ResolvesReferencesAgainstABase) {
  const Url base = *parse("https://example.com/a/b/c?q=1#f");
  const std::pair<const char*, const char*> cases[] = {
      {"../d", "https://example.com/a/d"},
      {"/root", "https://example.com/root"},
      {"//other.example/x", "https://other.example/x"},
      {"?z=2", "https://example.com/a/b/c?z=2"},
      {"https://third.example/", "https://third.example/"},
  };
  for (const auto& [reference, expected] : cases) {
    const auto resolved = resolve(base, reference);
    ASSERT_TRUE(resolved.has_value()) << reference;
    EXPECT_EQ(serialize(*resolved), expected) << reference;
  }
  EXPECT_FALSE(resolve(base, "a b").has_value());
}

TEST(Url, FormUrlencodedBothWays) {
  const auto pairs = parse_form_urlencoded("q=a+b%20c&&empty&x=%E2%82%AC&bad=%zz&cut=%C3");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"q", "a b c"}, {"empty", ""}, {"x", "€"}, {"bad", "%zz"}, {"cut", "\xEF\xBF\xBD"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(serialize_form_urlencoded({{"q", "café & tea/1+1*"}, {"source", "web"}}),
            "q=caf%C3%A9+%26+tea%2F1%2B1*&source=web");
  EXPECT_EQ(parse_form_urlencoded(serialize_form_urlencoded({{"a b", "~\n"}})),
            (std::vector<std::pair<std::string, std::string>>{{"a b", "~\n"}}));
}

}  // namespace
}  // namespace vask::url
