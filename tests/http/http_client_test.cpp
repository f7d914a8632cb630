#include "http/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/loopback_server.hpp"

namespace vask::http {
namespace {

using test_support::LoopbackServer;
using test_support::ScriptedReply;

class RecordingHandler final : public ResponseHandler {
 public:
  bool on_head(const ResponseHead& received) override {
    head = received;
    ++heads;
    return true;
  }
  bool on_body(std::string_view bytes) override {
    body.append(bytes);
    if (on_piece) on_piece(body);
    return true;
  }

  ResponseHead head;
  int heads = 0;
  std::string body;
  std::function<void(const std::string&)> on_piece;
};

Request get(std::string url) {
  Request request;
  request.url = std::move(url);
  return request;
}

ScriptedReply whole(std::string body) {
  ScriptedReply reply;
  reply.pieces = {std::move(body)};
  return reply;
}

ClientSettings idle_after(std::chrono::seconds limit) {
  ClientSettings settings;
  settings.idle_timeout = limit;
  return settings;
}

ClientSettings total_limit(std::chrono::milliseconds limit) {
  ClientSettings settings;
  settings.total_timeout = limit;
  return settings;
}

Client make_client(ClientSettings settings = {}) {
  auto client = Client::create(settings);
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

TEST(HttpClientTest, RedirectComesBackAsTheAnswerAndIsNotFollowed) {
  LoopbackServer server;
  ScriptedReply redirect;
  redirect.status = 301;
  redirect.headers = {{"Location", server.origin() + "/elsewhere"}};
  redirect.pieces = {"moved"};
  server.serve("/start", redirect);
  server.serve("/elsewhere", whole("should not be fetched"));

  RecordingHandler handler;
  auto sent = make_client().perform(get(server.origin() + "/start"), handler);

  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(handler.head.status, 301);
  EXPECT_EQ(handler.body, "moved");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClientTest, PostSendsBodyAndHeadersAndReportsDeclaredLength) {
  LoopbackServer server;
  server.serve("/echo", whole("{\"ok\":true}"));

  RecordingHandler handler;
  Request request = get(server.origin() + "/echo");
  request.method = Method::post;
  request.headers = {{"X-Test", "value"}};
  request.body = "payload";
  ASSERT_TRUE(make_client().perform(request, handler).has_value());

  const auto recorded = server.requests().at(0);
  EXPECT_EQ(recorded.method, "POST");
  EXPECT_EQ(recorded.body, "payload");
  EXPECT_EQ(recorded.headers.at("x-test"), "value");
  EXPECT_FALSE(recorded.headers.contains("user-agent"));
  EXPECT_EQ(handler.head.content_length, 11u);
  EXPECT_EQ(handler.heads, 1);
}

TEST(HttpClientTest, EachPieceReachesTheHandlerBeforeTheServerSendsTheNext) {
  LoopbackServer server;
  std::atomic<bool> first_seen{false};
  std::atomic<bool> waited_too_long{false};
  ScriptedReply reply;
  reply.stream = true;
  reply.pieces = {"first\n", "second\n"};
  reply.before_piece = [&](std::size_t) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!first_seen && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waited_too_long = !first_seen;
  };
  server.serve("/stream", reply);

  RecordingHandler handler;
  handler.on_piece = [&](const std::string& body) {
    if (body.find("first") != std::string::npos) first_seen = true;
  };
  ASSERT_TRUE(make_client().perform(get(server.origin() + "/stream"), handler).has_value());
  EXPECT_EQ(handler.body, "first\nsecond\n");
  EXPECT_FALSE(waited_too_long);
}

TEST(HttpClientTest, FailuresAreToldApart) {
  LoopbackServer server;
  ScriptedReply cut;
  cut.stream = true;
  cut.pieces = {"one\n", "two\n"};
  cut.cut_after = 1;
  server.serve("/cut", cut);
  ScriptedReply stall;
  stall.stream = true;
  stall.pieces = {"one\n", "two\n"};
  stall.pause_between_pieces = std::chrono::milliseconds(3500);
  server.serve("/stall", stall);

  // A port that nobody listens on: the listener is gone once its server is destroyed.
  std::string closed_origin;
  {
    LoopbackServer gone;
    closed_origin = gone.origin();
  }

  struct Case {
    std::string url;
    ClientSettings settings;
    TransferFailure expected;
  };
  const Case cases[] = {
      {closed_origin + "/x", {}, TransferFailure::no_response},
      {server.origin() + "/cut", {}, TransferFailure::body_unreadable},
      {server.origin() + "/stall", idle_after(std::chrono::seconds(1)),
       TransferFailure::body_unreadable},
      {server.origin() + "/stall", total_limit(std::chrono::seconds(1)),
       TransferFailure::timed_out},
  };
  for (const Case& c : cases) {
    RecordingHandler handler;
    auto sent = make_client(c.settings).perform(get(c.url), handler);
    ASSERT_FALSE(sent.has_value()) << c.url;
    EXPECT_EQ(sent.error(), c.expected) << c.url;
  }
}

TEST(HttpClientTest, StopCheckEndsAStalledExchangePromptly) {
  LoopbackServer server;
  ScriptedReply stall;
  stall.stream = true;
  stall.pieces = {"one\n", "two\n"};
  stall.pause_between_pieces = std::chrono::seconds(4);
  server.serve("/stall", stall);

  std::atomic<bool> stop{false};
  RecordingHandler handler;
  handler.on_piece = [&](const std::string&) { stop = true; };
  const auto started = std::chrono::steady_clock::now();
  auto sent =
      make_client().perform(get(server.origin() + "/stall"), handler, [&] { return stop.load(); });
  const auto elapsed = std::chrono::steady_clock::now() - started;

  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), TransferFailure::stopped);
  EXPECT_LT(elapsed, std::chrono::seconds(3));
}

TEST(HttpClientTest, AnswerNamesTheConnectedPeer) {
  LoopbackServer server;
  server.serve("/x", whole("ok"));
  RecordingHandler handler;
  ASSERT_TRUE(make_client().perform(get(server.origin() + "/x"), handler).has_value());
  ASSERT_TRUE(handler.head.peer.has_value());
  EXPECT_EQ(handler.head.peer->address, "127.0.0.1");
  EXPECT_EQ(handler.head.peer->port, std::stoi(server.origin().substr(17)));
}

TEST(HttpClientTest, PinnedAddressesServeThatRequestOnly) {
  LoopbackServer server;
  server.serve("/x", whole("pinned"));
  const std::string port = server.origin().substr(17);
  const Client client = make_client();

  // "pinned.invalid" has no address anywhere: only the pin can take the request to the server.
  Request pinned = get("http://pinned.invalid:" + port + "/x");
  pinned.pinned = PinnedHost{"pinned.invalid", static_cast<std::uint16_t>(std::stoi(port)),
                             {"127.0.0.1"}, std::nullopt};
  RecordingHandler first;
  ASSERT_TRUE(client.perform(pinned, first).has_value());
  EXPECT_EQ(first.body, "pinned");

  RecordingHandler second;
  auto unpinned = client.perform(get("http://pinned.invalid:" + port + "/x"), second);
  ASSERT_FALSE(unpinned.has_value());
  EXPECT_EQ(unpinned.error(), TransferFailure::no_response);
  EXPECT_EQ(server.request_count(), 1u);
}

// A test route: an HTTPS host on port 443 sent to the loopback server, whose certificate names
// that host and is trusted only when the request brings it.
TEST(HttpClientTest, RoutedHttpsRequestNeedsTheExtraAuthority) {
  LoopbackServer server(test_support::LoopbackScheme::https_self_signed, 0, {"search.test"});
  server.serve("/x", whole("routed"));
  const auto loopback_port = static_cast<std::uint16_t>(std::stoi(server.origin().substr(18)));
  Request request = get("https://search.test/x");
  request.pinned = PinnedHost{"search.test", 443, {"127.0.0.1"}, loopback_port};
  const Client client = make_client();

  RecordingHandler untrusted;
  auto refused = client.perform(request, untrusted);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), TransferFailure::no_response);
  EXPECT_EQ(server.request_count(), 0u);

  request.extra_trusted_ca_pem = server.certificate_pem();
  RecordingHandler trusted;
  ASSERT_TRUE(client.perform(request, trusted).has_value());
  EXPECT_EQ(trusted.body, "routed");
  ASSERT_TRUE(trusted.head.peer.has_value());
  EXPECT_EQ(trusted.head.peer->port, loopback_port);

  // The authority came with that request only.
  RecordingHandler again;
  request.extra_trusted_ca_pem.reset();
  EXPECT_FALSE(client.perform(request, again).has_value());
}

}  // namespace
}  // namespace vask::http
