// A loopback HTTP server for tests that stand in for remote services (cloud providers, the
// catalog endpoint): it listens on 127.0.0.1 on a free port, counts the connections it accepts,
// records every request, and answers each path with a scripted reply (whole bodies, event streams
// sent piece by piece with pauses or a wait on the test, a connection cut midway, redirects, error
// statuses). It can also speak HTTPS with a self-signed certificate that no client may trust.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vask::test_support {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;                           // raw, without "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct ScriptedReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type = "application/json";
  // Sent one after another. With `stream` false they are joined and sent with a Content-Length.
  std::vector<std::string> pieces;
  bool stream = false;
  // Streams only: called before sending piece i (i >= 1); may block until the test allows more.
  std::function<void(std::size_t)> before_piece;
  std::chrono::milliseconds pause_between_pieces{0};
  // Streams only: the connection is dropped after this many pieces, without a proper end.
  std::optional<std::size_t> cut_after;
  // Whole replies only: declares this length instead of the real one.
  std::optional<std::size_t> declared_length;
};

enum class LoopbackScheme {
  http,
  https_self_signed,  // a certificate for 127.0.0.1 made by the server for itself
};

class LoopbackServer {
 public:
  // Listens on `port` of 127.0.0.1, or on a free port when it is 0.
  // With HTTPS, the certificate names `certificate_dns_names` beside 127.0.0.1.
  explicit LoopbackServer(LoopbackScheme scheme = LoopbackScheme::http, int port = 0,
                          const std::vector<std::string>& certificate_dns_names = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // False when the port could not be bound; then nothing is served.
  bool listening() const;

  // "http://127.0.0.1:<port>" ("https://..." for HTTPS).
  std::string origin() const;

  // Answers GET and POST requests to `path` (exact match) with `reply` from now on.
  void serve(const std::string& path, ScriptedReply reply);
  // Answers successive requests to `path` with successive replies; the last one repeats.
  void serve_in_turn(const std::string& path, std::vector<ScriptedReply> replies);

  // Base64 SHA-256 of the HTTPS certificate's public key; empty for plain HTTP.
  std::string certificate_spki_sha256_base64() const;
  // The HTTPS certificate in PEM form, for a client told to trust it; empty for plain HTTP.
  std::string certificate_pem() const;

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Connections accepted so far, whether or not a request (or a TLS handshake) followed.
  std::size_t connection_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "data: <payload>\n\n" for each payload: one server-sent event each.
std::vector<std::string> sse_events(const std::vector<std::string>& payloads);

}  // namespace vask::test_support
