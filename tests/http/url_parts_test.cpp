#include "http/url_parts.hpp"

#include <gtest/gtest.h>

namespace vask::http {
namespace {

TEST(UrlParts, ReadsAbsoluteAndRelativeUrls) {
  auto absolute = parse_url("HTTPS://Models.Example:8443/a/b.gguf?x=1");
  ASSERT_TRUE(absolute.has_value());
  EXPECT_EQ(absolute->scheme, "https");
  EXPECT_EQ(absolute->host, "models.example");
  EXPECT_EQ(absolute->port, "8443");
  EXPECT_EQ(absolute->path, "/a/b.gguf");
  EXPECT_TRUE(absolute->has_query);
  EXPECT_FALSE(absolute->has_credentials);

  auto relative = parse_url("../c.gguf", "https://models.example/a/b/file");
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->url, "https://models.example/a/c.gguf");

  auto with_user = parse_url("https://user:secret@models.example/");
  ASSERT_TRUE(with_user.has_value());
  EXPECT_TRUE(with_user->has_credentials);

  EXPECT_FALSE(parse_url("not a url").has_value());
  EXPECT_FALSE(parse_url("/only/a/path").has_value());
}

TEST(UrlParts, LoopbackHosts) {
  for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "[::1]"}) {
    EXPECT_TRUE(is_loopback_host(host)) << host;
  }
  for (const char* host : {"128.0.0.1", "127.example.com", "localhost.example", "[::2]", ""}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

}  // namespace
}  // namespace vask::http
