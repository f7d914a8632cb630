#include "execution/web/retrieval/headless/cdp_session.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/base64.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"
#include "url/url.hpp"

namespace vask::execution::web::retrieval {
namespace {

using foundation::Json;

constexpr std::size_t kMaxHandshakeBytes = 16384;

// Advanced once per handshake key and once per frame mask, so concurrent sessions never share one.
std::atomic<std::uint64_t> session_sequence{1};

std::unexpected<RetrievalFailure> failure(std::string_view code, std::string message) {
  return std::unexpected(RetrievalFailure::make(code, std::move(message)));
}

std::string system_error(int error) { return std::strerror(error); }

// The first `count` bytes of SHA-256 over `bytes`.
std::string digest_bytes(std::string_view bytes, std::size_t count) {
  const std::string hex = foundation::sha256_hex(bytes);
  std::string raw;
  for (std::size_t i = 0; i < count; ++i) {
    raw += static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return raw;
}

std::chrono::milliseconds time_left(SearchDeadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return std::chrono::milliseconds(0);
  return std::max(std::chrono::milliseconds(1),
                  std::chrono::ceil<std::chrono::milliseconds>(left));
}

bool write_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Reads exactly `size` bytes; an empty string with `error` set (0 for an early end) on failure.
bool read_exact(int socket, char* out, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t got = ::recv(socket, out, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got == 0 ? 0 : errno;
      return false;
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::string read_error_text(int error) {
  return error == 0 ? std::string("unexpected end of stream") : system_error(error);
}

std::expected<void, RetrievalFailure> websocket_handshake(int socket, const url::Url& url) {
  const std::uint64_t sequence = session_sequence.fetch_add(1);
  const std::string seed = std::to_string(::getpid()) + ":" +
                           std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count()) +
                           ":" + std::to_string(sequence);
  const std::string key = foundation::base64_encode(digest_bytes(seed, 16));
  std::string target = url.path;
  if (url.query) target += "?" + *url.query;
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(url.port.value_or(80)) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: " +
                              key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (!write_all(socket, request)) {
    return failure("headless_cdp_handshake_failed",
                   "the DevTools websocket handshake could not be sent: " + system_error(errno));
  }
  std::string answer;
  char buffer[1024];
  while (answer.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got < 0) {
      return failure("headless_cdp_handshake_failed",
                     "the DevTools websocket handshake could not be read: " + system_error(errno));
    }
    if (got == 0 || answer.size() + static_cast<std::size_t>(got) > kMaxHandshakeBytes) {
      return failure("headless_cdp_handshake_failed",
                     "the DevTools websocket handshake ended unexpectedly");
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string text = foundation::to_utf8_lossy(answer);
  if (text.size() <= 11 || !text.starts_with("HTTP/1.1 101")) {
    return failure("headless_cdp_handshake_failed",
                   "the DevTools endpoint rejected the websocket upgrade");
  }
  return {};
}

std::expected<foundation::UniqueFd, RetrievalFailure> connect_loopback(std::uint16_t port,
                                                                       SearchDeadline deadline) {
  const auto connect_failed = [](int error) {
    return failure("headless_cdp_connect_failed",
                   "the DevTools websocket could not be reached: " + system_error(error));
  };
  foundation::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return connect_failed(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return connect_failed(errno);
    pollfd writable{socket.get(), POLLOUT, 0};
    const int ready = ::poll(&writable, 1, static_cast<int>(time_left(deadline).count()));
    if (ready <= 0) return connect_failed(ready == 0 ? ETIMEDOUT : errno);
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) return connect_failed(error);
  }
  ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) & ~O_NONBLOCK);
  const int on = 1;
  ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // failure ignored
  return socket;
}

struct Frame {
  bool fin = false;
  std::uint8_t opcode = 0;
  std::string payload;
};

std::expected<Frame, RetrievalFailure> read_frame(int socket) {
  const auto ended = [](int error) {
    return failure("headless_cdp_read_failed",
                   "the DevTools websocket frame ended unexpectedly: " + read_error_text(error));
  };
  int error = 0;
  unsigned char header[2];
  if (!read_exact(socket, reinterpret_cast<char*>(header), 2, error)) {
    return failure("headless_cdp_read_failed",
                   "the DevTools websocket frame could not be read: " + read_error_text(error));
  }
  Frame frame;
  frame.fin = (header[0] & 0x80U) != 0;
  frame.opcode = header[0] & 0x0FU;
  std::uint64_t length = header[1] & 0x7FU;
  if (length >= 126) {
    const std::size_t count = length == 126 ? 2 : 8;
    unsigned char extended[8];
    if (!read_exact(socket, reinterpret_cast<char*>(extended), count, error)) return ended(error);
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8U) | extended[i];
    if (count == 8 && length > kMaxDevToolsMessageBytes) {
      return failure("headless_cdp_response_too_large",
                     "the DevTools websocket frame exceeded the connector bound");
    }
  }
  unsigned char mask[4] = {0, 0, 0, 0};
  const bool masked = (header[1] & 0x80U) != 0;
  if (masked && !read_exact(socket, reinterpret_cast<char*>(mask), 4, error)) return ended(error);
  frame.payload.resize(static_cast<std::size_t>(length));
  if (length > 0 && !read_exact(socket, frame.payload.data(), frame.payload.size(), error)) {
    return ended(error);
  }
  if (masked) {
    for (std::size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= mask[i % 4];
  }
  return frame;
}

// A negative, fractional or non-numeric id never matches.
bool answers(const Json& message, std::uint64_t id) {
  if (!message.is_object() || !message.contains("id")) return false;
  const Json& value = message.at("id");
  return value.is_number_unsigned() && value.get<std::uint64_t>() == id;
}

}  // namespace

std::expected<void, RetrievalFailure> set_stream_deadline(int socket, SearchDeadline deadline) {
  const std::chrono::milliseconds left = time_left(deadline);
  if (left.count() == 0) {
    return failure("headless_search_timeout", "the one-pass headless search exceeded its deadline");
  }
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(left.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((left.count() % 1000) * 1000);
  if (::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
    return failure("headless_cdp_unavailable",
                   "the DevTools read deadline could not be set: " + system_error(errno));
  }
  if (::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
    return failure("headless_cdp_unavailable",
                   "the DevTools write deadline could not be set: " + system_error(errno));
  }
  return {};
}

std::expected<void, RetrievalFailure> write_websocket_frame(int socket, std::uint8_t opcode,
                                                            std::string_view payload) {
  const std::uint64_t sequence = session_sequence.fetch_add(1);
  std::string sequence_bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) sequence_bytes[i] = static_cast<char>(sequence >> (8 * i));
  const std::string mask = digest_bytes(sequence_bytes, 4);

  std::string frame;
  frame.reserve(payload.size() + 14);
  frame += static_cast<char>(0x80U | opcode);
  if (payload.size() <= 125) {
    frame += static_cast<char>(0x80U | payload.size());
  } else if (payload.size() <= 65535) {
    frame += static_cast<char>(0xFE);
    frame += static_cast<char>(payload.size() >> 8U);
    frame += static_cast<char>(payload.size() & 0xFFU);
  } else {
    frame += static_cast<char>(0xFF);
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame += static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFFU);
    }
  }
  frame += mask;
  for (std::size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  if (!write_all(socket, frame)) {
    return failure("headless_cdp_write_failed",
                   "the DevTools websocket command could not be written: " + system_error(errno));
  }
  return {};
}

std::expected<CdpSession, RetrievalFailure> CdpSession::connect(std::string_view websocket_url,
                                                                SearchDeadline deadline) {
  const foundation::Result<url::Url> url = url::parse(websocket_url);
  if (!url) {
    return failure("headless_cdp_url_invalid",
                   "the DevTools websocket URL is invalid: " + url.error().message);
  }
  if (url->scheme != "ws" || url->host != "127.0.0.1") {
    return failure("headless_cdp_url_invalid",
                   "the DevTools websocket is not bound to IPv4 loopback");
  }
  if (!url->port) return failure("headless_cdp_url_invalid", "the DevTools websocket URL has no port");
  auto socket = connect_loopback(*url->port, deadline);
  if (!socket) return std::unexpected(socket.error());
  if (auto armed = set_stream_deadline(socket->get(), deadline); !armed) {
    return std::unexpected(armed.error());
  }
  if (auto upgraded = websocket_handshake(socket->get(), *url); !upgraded) {
    return std::unexpected(upgraded.error());
  }
  return CdpSession(std::move(*socket));
}

std::expected<Json, RetrievalFailure> CdpSession::command(std::string_view method,
                                                          const Json& params,
                                                          SearchDeadline deadline) {
  const std::uint64_t id = next_id_;
  if (next_id_ != UINT64_MAX) ++next_id_;
  Json request = Json::object();
  request["id"] = id;
  request["method"] = std::string(method);
  request["params"] = params;
  const int socket = socket_.get();
  if (auto armed = set_stream_deadline(socket, deadline); !armed) return std::unexpected(armed.error());
  if (auto written = write_websocket_frame(socket, 1, foundation::write_compact_json(request));
      !written) {
    return std::unexpected(written.error());
  }
  while (true) {
    if (auto armed = set_stream_deadline(socket, deadline); !armed) {
      return std::unexpected(armed.error());
    }
    std::string message;
    bool in_progress = false;
    bool complete = false;
    while (!complete) {
      auto frame = read_frame(socket);
      if (!frame) return std::unexpected(frame.error());
      switch (frame->opcode) {
        case 9:
          if (auto pong = write_websocket_frame(socket, 10, frame->payload); !pong) {
            return std::unexpected(pong.error());
          }
          continue;
        case 8:
          return failure("headless_cdp_closed",
                         "the DevTools websocket closed before returning a result");
        case 1:
          message = std::move(frame->payload);
          in_progress = true;
          break;
        case 0:
          if (!in_progress) continue;
          message += frame->payload;
          break;
        default:
          continue;
      }
      if (message.size() > kMaxDevToolsMessageBytes) {
        return failure("headless_cdp_response_too_large",
                       "the DevTools response exceeded the connector bound");
      }
      complete = frame->fin;
    }
    foundation::Result<Json> parsed = foundation::read_json(message);
    if (!parsed) {
      return failure("headless_cdp_response_invalid",
                     "the DevTools response is invalid JSON: " + parsed.error().message);
    }
    if (!answers(*parsed, id)) continue;
    if (parsed->contains("error")) {
      return failure("headless_cdp_command_failed",
                     "DevTools rejected " + std::string(method) + ": " +
                         foundation::write_compact_json(parsed->at("error")).substr(0, 200));
    }
    return parsed->contains("result") ? parsed->at("result") : Json();
  }
}

}  // namespace vask::execution::web::retrieval
