// The interface scheme serves the embedded page byte for byte, with its type and policy headers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "web_interface/interface_assets.hpp"
#include "web_interface/interface_scheme.hpp"

namespace vask::web_interface {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

std::string source_file(const std::string& name) {
  std::ifstream in(std::filesystem::path(VASK_UI_SOURCE_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

desktop::SchemeResponse get(std::string url) {
  return serve_interface_asset({"GET", std::move(url), {}});
}

TEST(InterfaceSchemeTest, ServesEachAssetWithItsTypeAndThePolicy) {
  struct Case {
    std::string url;
    std::string source;  // file under ui/, compared byte for byte
    std::string type;
  };
  const std::vector<Case> cases = {
      {"vask-ui://app/index.html", "index.html", "text/html; charset=utf-8"},
      {"vask-ui://app/", "index.html", "text/html; charset=utf-8"},
      {"vask-ui://app/index.html?reload=1#top", "index.html", "text/html; charset=utf-8"},
      {"vask-ui://app/app.js", "app.js", "text/javascript; charset=utf-8"},
      {"vask-ui://app/style.css", "style.css", "text/css; charset=utf-8"},
  };
  for (const Case& c : cases) {
    const desktop::SchemeResponse response = get(c.url);

    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_THAT(response.headers,
                ElementsAre(Pair("Content-Type", c.type),
                            Pair("Content-Security-Policy",
                                 "default-src 'none'; script-src 'self'; style-src 'self'; "
                                 "img-src 'self' vask-preview:")))
        << c.url;
    EXPECT_EQ(response.body, source_file(c.source)) << c.url;
  }
}

TEST(InterfaceSchemeTest, EmbedsTheMarkdownRendererAndSanitiserAsScripts) {
  for (const char* url : {"vask-ui://app/vendor/markdown-it.js", "vask-ui://app/vendor/purify.js"}) {
    const desktop::SchemeResponse response = get(url);

    EXPECT_EQ(response.status, 200) << url;
    EXPECT_EQ(response.headers.front().second, "text/javascript; charset=utf-8") << url;
    EXPECT_GT(response.body.size(), 10'000u) << url;
  }
}

TEST(InterfaceSchemeTest, AnythingButAnEmbeddedAssetIsNotFound) {
  for (const char* url :
       {"vask-ui://app/missing.js", "vask-ui://app/../index.html", "vask-ui://app//index.html",
        "vask-ui://other/index.html", "vask-ui://app/INDEX.HTML", "vask-ui:index.html",
        "vask-ui://app/vendor", "file:///etc/passwd"}) {
    const desktop::SchemeResponse response = get(url);

    EXPECT_EQ(response.status, 404) << url;
    EXPECT_THAT(response.headers, IsEmpty()) << url;
    EXPECT_THAT(response.body, IsEmpty()) << url;
  }
}

TEST(InterfaceSchemeTest, OnlyGetIsServed) {
  const desktop::SchemeResponse response =
      serve_interface_asset({"POST", "vask-ui://app/index.html", {}});

  EXPECT_EQ(response.status, 405);
  EXPECT_THAT(response.body, IsEmpty());
}

TEST(InterfaceSchemeTest, ACorruptStreamIsRefusedRatherThanServedShort) {
  const InterfaceAsset& real = *find_interface_asset("index.html");
  const std::vector<unsigned char> truncated(real.compressed.begin(),
                                             real.compressed.begin() + real.compressed.size() / 2);
  const InterfaceAsset broken{"index.html", truncated, real.size};

  auto bytes = decompress_interface_asset(broken);

  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().code, "interface_asset_corrupt");
}

}  // namespace
}  // namespace vask::web_interface
