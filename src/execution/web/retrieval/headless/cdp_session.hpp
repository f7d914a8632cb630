// A DevTools command channel: a WebSocket (RFC 6455) of our own over TCP to 127.0.0.1, with one
// command answered at a time. Every socket operation is bounded by the search deadline; frames and
// messages above 262,144 bytes are refused before they are read.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "execution/web/retrieval/headless/retrieval_failure.hpp"
#include "foundation/json.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::execution::web::retrieval {

inline constexpr std::size_t kMaxDevToolsMessageBytes = 262144;

class CdpSession {
 public:
  // Connects to `websocket_url` (ws, host exactly 127.0.0.1, an explicit port) and completes the
  // upgrade. Errors: headless_cdp_url_invalid, headless_cdp_connect_failed,
  // headless_cdp_handshake_failed, headless_cdp_unavailable, headless_search_timeout.
  static std::expected<CdpSession, RetrievalFailure> connect(std::string_view websocket_url,
                                                             SearchDeadline deadline);

  // Sends {id, method, params} and returns the `result` of the answer with that id (null when it
  // has none); events and other answers are skipped, pings answered. Errors: the write, read,
  // size, close, JSON and command codes of the channel, headless_search_timeout.
  std::expected<foundation::Json, RetrievalFailure> command(std::string_view method,
                                                            const foundation::Json& params,
                                                            SearchDeadline deadline);

 private:
  explicit CdpSession(foundation::UniqueFd socket) : socket_(std::move(socket)) {}

  std::uint64_t next_id_ = 1;
  foundation::UniqueFd socket_;
};

// Re-arms the socket's read and write time-outs to the time left. Errors: headless_search_timeout
// when none is left, headless_cdp_unavailable when the time-outs cannot be set.
std::expected<void, RetrievalFailure> set_stream_deadline(int socket, SearchDeadline deadline);

// One masked, unfragmented frame with FIN set. Error: headless_cdp_write_failed.
std::expected<void, RetrievalFailure> write_websocket_frame(int socket, std::uint8_t opcode,
                                                            std::string_view payload);

}  // namespace vask::execution::web::retrieval
