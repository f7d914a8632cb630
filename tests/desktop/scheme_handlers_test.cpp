#include "desktop/scheme_handlers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "desktop/application.hpp"

namespace vask::desktop {
namespace {

using namespace std::string_literals;

struct PreviewStore {
  std::string document;
};

class SchemeHandlersTest : public ::testing::Test {
 protected:
  SchemeHandlersTest()
      : app_(ApplicationOptions{
            .ipc_threads = 1, .task_threads = 1, .blocking_threads = 1, .shutdown_grace = {}}) {
    EXPECT_TRUE(app_.handle().manage(std::make_shared<PreviewStore>(PreviewStore{"%PDF\0x"s})));
    // Echoes the request in headers and serves the managed document as the body.
    EXPECT_TRUE(
        app_.schemes().add("vask-preview", [](const AppHandle& app, const SchemeRequest& request) {
          HttpHeaders headers = {{"x-method", request.method}, {"x-url", request.url}};
          headers.insert(headers.end(), request.headers.begin(), request.headers.end());
          return SchemeResponse{
              .status = 206, .headers = headers, .body = app.state<PreviewStore>()->document};
        }));
    EXPECT_TRUE(app_.schemes().add("vask-broken",
                                   [](const AppHandle&, const SchemeRequest&) -> SchemeResponse {
                                     throw std::runtime_error("boom");
                                   }));
  }

  Application app_;
};

TEST_F(SchemeHandlersTest, HandlerResponseGoesBackUnchanged) {
  const SchemeRequest request{.method = "GET",
                              .url = "vask-preview://localhost/doc-1",
                              .headers = {{"range", "bytes=0-1"}, {"range", "bytes=4-5"}}};

  const SchemeResponse response = app_.serve_scheme("vask-preview", request);

  EXPECT_EQ(response.status, 206);
  EXPECT_EQ(response.headers, (HttpHeaders{{"x-method", "GET"},
                                           {"x-url", "vask-preview://localhost/doc-1"},
                                           {"range", "bytes=0-1"},
                                           {"range", "bytes=4-5"}}));
  EXPECT_EQ(response.body, "%PDF\0x"s);
}

TEST_F(SchemeHandlersTest, UnknownSchemeAndFailingHandlerGiveEmptyErrorResponses) {
  struct Case {
    const char* scheme;
    int status;
  };
  for (const Case& c : {Case{"vask-unknown", 404}, Case{"vask-broken", 500}}) {
    SCOPED_TRACE(c.scheme);
    const SchemeResponse response =
        app_.serve_scheme(c.scheme, SchemeRequest{.method = "GET", .url = "x://y", .headers = {}});
    EXPECT_EQ(response.status, c.status);
    EXPECT_TRUE(response.headers.empty());
    EXPECT_TRUE(response.body.empty());
  }

  const foundation::Status again = app_.schemes().add(
      "vask-preview", [](const AppHandle&, const SchemeRequest&) { return SchemeResponse{}; });
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code, "scheme_exists");
}

}  // namespace
}  // namespace vask::desktop
