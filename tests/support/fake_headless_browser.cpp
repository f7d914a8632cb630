// A stand-in for a headless Chromium-family browser, started by tests through
// VASK_HEADLESS_CHROMIUM_PATH. It takes the browser's launch arguments, writes DevToolsActivePort
// into the profile, serves /json/list and a DevTools WebSocket (written by hand), and answers
// Runtime.evaluate with the page texts of its scenario file, one per poll, the last repeated.
//
// Extra arguments: --fake-scenario=FILE (a JSON object: "pages", an array of page texts, and
// "mode", one misbehaviour or "normal"), --fake-log=FILE (one line "start" appended per launch).
// Modes: exit, no-listener, no-page, events-first, ping-fragmented, oversized, close, error,
// bad-json, stall, grandchild.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;

std::string argument(int argc, char** argv, const std::string& prefix) {
  for (int i = 1; i < argc; ++i) {
    const std::string value = argv[i];
    if (value.rfind(prefix, 0) == 0) return value.substr(prefix.size());
  }
  return {};
}

bool read_exact(int fd, char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, out, size, 0);
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// An unmasked server frame; `length_override` announces another length (for the bound test).
std::string frame(int opcode, const std::string& payload, bool fin = true,
                  std::uint64_t length_override = 0) {
  std::string out;
  out += static_cast<char>((fin ? 0x80 : 0) | opcode);
  const std::uint64_t length = length_override != 0 ? length_override : payload.size();
  if (length <= 125) {
    out += static_cast<char>(length);
  } else if (length <= 65535 && length_override == 0) {
    out += static_cast<char>(126);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
  } else {
    out += static_cast<char>(127);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xFF);
  }
  return out + payload;
}

// One client frame's payload (unmasked); empty optional at the end of the stream.
bool read_client_frame(int fd, int& opcode, std::string& payload) {
  unsigned char header[2];
  if (!read_exact(fd, reinterpret_cast<char*>(header), 2)) return false;
  opcode = header[0] & 0x0F;
  std::uint64_t length = header[1] & 0x7F;
  if (length >= 126) {
    const int count = length == 126 ? 2 : 8;
    unsigned char extended[8];
    if (!read_exact(fd, reinterpret_cast<char*>(extended), count)) return false;
    length = 0;
    for (int i = 0; i < count; ++i) length = (length << 8) | extended[i];
  }
  unsigned char mask[4] = {0, 0, 0, 0};
  if ((header[1] & 0x80) != 0 && !read_exact(fd, reinterpret_cast<char*>(mask), 4)) return false;
  payload.assign(length, '\0');
  if (length > 0 && !read_exact(fd, payload.data(), length)) return false;
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= static_cast<char>(mask[i % 4]);
  return true;
}

int listen_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 4);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

void serve_websocket(int client, const std::vector<std::string>& pages, const std::string& mode) {
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  send_all(client, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\n\r\n");
  std::size_t poll = 0;
  int opcode = 0;
  std::string payload;
  while (read_client_frame(client, opcode, payload)) {
    if (opcode != 1) continue;
    const Json command = Json::parse(payload);
    const std::uint64_t id = command["id"].get<std::uint64_t>();
    if (command["method"] == "Page.navigate") {
      send_all(client, frame(1, Json{{"id", id}, {"result", {{"frameId", "1"}}}}.dump()));
      continue;
    }
    const std::string page = pages.empty() ? "" : pages[std::min(poll, pages.size() - 1)];
    ++poll;
    const std::string answer =
        Json{{"id", id}, {"result", {{"result", {{"type", "string"}, {"value", page}}}}}}.dump();
    if (mode == "events-first") {
      send_all(client, frame(1, R"({"method":"Page.loadEventFired","params":{}})"));
      send_all(client, frame(1, Json{{"id", id + 1000}, {"result", {}}}.dump()));
      send_all(client, frame(1, Json{{"id", static_cast<double>(id)}, {"result", {}}}.dump()));
      send_all(client, frame(1, answer));
    } else if (mode == "ping-fragmented") {
      const std::size_t half = answer.size() / 2;
      send_all(client, frame(1, answer.substr(0, half), false));
      send_all(client, frame(9, "ping"));
      send_all(client, frame(0, answer.substr(half), true));
      if (!read_client_frame(client, opcode, payload) || opcode != 10 || payload != "ping") return;
    } else if (mode == "oversized") {
      send_all(client, frame(1, "", true, 262145));
    } else if (mode == "close") {
      send_all(client, frame(8, ""));
    } else if (mode == "error") {
      send_all(client, frame(1, Json{{"id", id}, {"error", {{"code", -32000}}}}.dump()));
    } else if (mode == "bad-json") {
      send_all(client, frame(1, "{not json"));
    } else if (mode == "stall") {
      std::this_thread::sleep_for(std::chrono::hours(1));
    } else {
      send_all(client, frame(1, answer));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string profile = argument(argc, argv, "--user-data-dir=");
  const std::string log = argument(argc, argv, "--fake-log=");
  if (!log.empty()) std::ofstream(log, std::ios::app) << "start\n";
  Json scenario = Json::object();
  if (const std::string path = argument(argc, argv, "--fake-scenario="); !path.empty()) {
    std::ifstream file(path);
    scenario = Json::parse(file);
  }
  const std::string mode = scenario.value("mode", "normal");
  std::vector<std::string> pages;
  for (const Json& page : scenario.value("pages", Json::array())) {
    pages.push_back(page.is_string() ? page.get<std::string>() : page.dump());
  }
  if (mode == "exit") return 3;
  if (mode == "no-listener") {
    std::this_thread::sleep_for(std::chrono::hours(1));
    return 0;
  }
  if (mode == "grandchild" && ::fork() == 0) {
    std::this_thread::sleep_for(std::chrono::hours(1));  // outlives its parent unless killed
    return 0;
  }

  std::uint16_t websocket_port = 0;
  const int websocket_listener = listen_loopback(websocket_port);
  httplib::Server http;
  http.Get("/json/list", [&](const httplib::Request&, httplib::Response& response) {
    Json list = Json::array();
    if (mode != "no-page") {
      list.push_back({{"type", "service_worker"}, {"webSocketDebuggerUrl", "ws://127.0.0.1:1/x"}});
      list.push_back({{"type", "page"}, {"webSocketDebuggerUrl", ""}});
      list.push_back({{"id", "1"},
                      {"type", "page"},
                      {"webSocketDebuggerUrl", "ws://127.0.0.1:" + std::to_string(websocket_port) +
                                                   "/devtools/page/1"}});
    }
    response.set_content(list.dump(), "application/json");
  });
  const int http_port = http.bind_to_any_port("127.0.0.1");
  std::thread server([&] { http.listen_after_bind(); });
  {
    std::ofstream port_file(profile + "/DevToolsActivePort");
    port_file << http_port << "\n/devtools/browser/fake\n";
  }
  while (true) {
    const int client = ::accept(websocket_listener, nullptr, nullptr);
    if (client < 0) break;
    serve_websocket(client, pages, mode);
    ::close(client);
  }
  http.stop();
  server.join();
  return 0;
}
