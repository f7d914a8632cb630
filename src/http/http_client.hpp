// The one HTTP client of the program, over libcurl: one blocking exchange at a time, the answer
// handed to the caller piece by piece as it arrives. It uses no proxy, follows no redirect (a 3xx
// comes back as the answer), sends no header of its own, and never prints a header value. HTTPS
// peers must present a certificate that the system trusts, for the host named in the URL.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"

namespace vask::http {

struct ClientSettings {
  std::chrono::milliseconds connect_timeout{10'000};
  // Limit on the whole exchange; none when absent.
  std::optional<std::chrono::milliseconds> total_timeout;
  // The exchange fails when no byte has arrived for this long (checked about once a second);
  // none when absent.
  std::optional<std::chrono::seconds> idle_timeout;
  // Size of the receive buffer, and so the largest body piece handed over at once (libcurl keeps
  // it between 1 KiB and 10 MiB); libcurl's default when absent. Large bodies go faster with more.
  std::optional<std::size_t> receive_buffer_bytes;
};

struct Header {
  std::string name;
  std::string value;
};

enum class Method { get, post };

// Where one request connects instead of looking its host up. The request reaches `host`:`port`
// of its URL only at `addresses`; the pin ends with the request and the request never reuses a
// connection made before it, nor leaves its own for the next.
struct PinnedHost {
  std::string host;  // as in the URL; an IPv6 address without brackets
  std::uint16_t port = 443;
  std::vector<std::string> addresses;  // textual IPv4 or IPv6 addresses, tried in order
  // Test routes only: connect to this port of the first address instead of `port`.
  std::optional<std::uint16_t> connect_port;
};

struct Request {
  Method method = Method::get;
  std::string url;
  std::vector<Header> headers;
  std::string body;  // sent for POST
  std::optional<PinnedHost> pinned;
  // Test routes only: a PEM certificate trusted for this request besides the system's
  // authorities.
  std::optional<std::string> extra_trusted_ca_pem;
};

// The address and port that the connection reached.
struct PeerAddress {
  std::string address;  // textual IPv4 or IPv6, without brackets
  std::uint16_t port = 0;
};

struct ResponseHead {
  std::uint16_t status = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<Header> headers;  // names in lower case, in arrival order
  std::optional<PeerAddress> peer;  // none when the connection did not tell

  // The first header named `lower_case_name`, or nothing.
  std::optional<std::string_view> header(std::string_view lower_case_name) const;
};

// What the caller does with the answer. Returning false from either call stops the exchange; the
// caller remembers why.
class ResponseHandler {
 public:
  virtual ~ResponseHandler() = default;
  // Called once, when the final status line and headers have arrived.
  virtual bool on_head(const ResponseHead& head) = 0;
  // Called with each piece of the body, in order.
  virtual bool on_body(std::string_view bytes) = 0;
};

enum class TransferFailure {
  no_response,      // nothing came back: resolution, connection or TLS failed
  body_unreadable,  // the head arrived, then reading failed or the idle limit ran out
  timed_out,        // the connect or total time limit ran out, before or after the head
  refused_by_handler,
  stopped,  // the stop check asked to end the exchange
};

// Asked before the exchange starts (true: nothing is resolved, connected or sent), once the
// connection is made (true: the request is not sent), and while the exchange runs (about once a
// second while idle, more often while bytes flow); true ends it with `stopped`.
using StopCheck = std::function<bool()>;

class Client {
 public:
  // A client with `settings`. Error "http_client_unavailable" when libcurl cannot give a handle.
  static foundation::Result<Client> create(const ClientSettings& settings);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // Sends `request` and streams the answer into `handler` on this thread. Succeeds when the whole
  // body was received. Requires: `request.url` is an absolute http or https URL.
  std::expected<void, TransferFailure> perform(const Request& request, ResponseHandler& handler,
                                               const StopCheck& stop = {}) const;

 private:
  struct Handle;
  explicit Client(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace vask::http
