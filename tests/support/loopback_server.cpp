#include "support/loopback_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include "support/self_signed_certificate.hpp"

namespace vask::test_support {
namespace {

// httplib's worker pool, counting the connections the server hands to it as they are accepted.
class CountingTaskQueue final : public httplib::TaskQueue {
 public:
  explicit CountingTaskQueue(std::atomic<std::size_t>& accepted)
      : accepted_(accepted), pool_(CPPHTTPLIB_THREAD_POOL_COUNT) {}

  void enqueue(std::function<void()> task) override {
    ++accepted_;
    pool_.enqueue(std::move(task));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<std::size_t>& accepted_;
  httplib::ThreadPool pool_;
};

std::unique_ptr<httplib::Server> make_server(LoopbackScheme scheme,
                                             const std::vector<std::string>& dns_names,
                                             std::string& spki, std::string& pem) {
  if (scheme == LoopbackScheme::http) return std::make_unique<httplib::Server>();
  const SelfSignedCertificate made = make_self_signed_certificate(dns_names);
  spki = spki_sha256_base64(made);
  pem = certificate_pem_text(made);
  // The server's TLS context keeps its own references to the certificate and the key.
  auto server = std::make_unique<httplib::SSLServer>(made.certificate.get(), made.key.get());
  if (!server->is_valid()) std::abort();
  return server;
}

}  // namespace

struct LoopbackServer::Impl {
  LoopbackScheme scheme = LoopbackScheme::http;
  std::string spki;
  std::string pem;
  std::unique_ptr<httplib::Server> server;
  int port = 0;
  std::atomic<std::size_t> connections{0};
  std::thread listener;
  mutable std::mutex mutex;
  std::map<std::string, std::vector<ScriptedReply>> replies;
  std::vector<RecordedRequest> requests;

  void handle(const httplib::Request& request, httplib::Response& response) {
    ScriptedReply reply;
    {
      std::lock_guard lock(mutex);
      RecordedRequest recorded;
      recorded.method = request.method;
      recorded.path = request.path;
      const std::size_t mark = request.target.find('?');
      if (mark != std::string::npos) recorded.query = request.target.substr(mark + 1);
      for (const auto& [name, value] : request.headers) {
        std::string lowered = name;
        std::ranges::transform(lowered, lowered.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        recorded.headers[lowered] = value;
      }
      recorded.body = request.body;
      requests.push_back(std::move(recorded));
      auto found = replies.find(request.path);
      if (found == replies.end()) {
        response.status = 404;
        return;
      }
      std::vector<ScriptedReply>& queue = found->second;
      reply = queue.front();
      if (queue.size() > 1) queue.erase(queue.begin());
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    if (!reply.stream) {
      std::string body;
      for (const std::string& piece : reply.pieces) body += piece;
      if (!reply.declared_length) {
        response.set_content(body, reply.content_type);
        return;
      }
      auto shared = std::make_shared<std::string>(std::move(body));
      response.set_content_provider(
          *reply.declared_length, reply.content_type,
          [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= shared->size()) return false;
            sink.write(shared->data() + offset, std::min(length, shared->size() - offset));
            return true;
          });
      return;
    }
    auto script = std::make_shared<ScriptedReply>(std::move(reply));
    auto next = std::make_shared<std::size_t>(0);
    response.set_chunked_content_provider(
        script->content_type, [script, next](std::size_t, httplib::DataSink& sink) {
          const std::size_t index = *next;
          if (script->cut_after && index >= *script->cut_after) return false;
          if (index >= script->pieces.size()) {
            sink.done();
            return true;
          }
          if (index > 0) {
            if (script->before_piece) script->before_piece(index);
            if (script->pause_between_pieces.count() > 0) {
              std::this_thread::sleep_for(script->pause_between_pieces);
            }
          }
          const std::string& piece = script->pieces[index];
          sink.write(piece.data(), piece.size());
          *next = index + 1;
          return true;
        });
  }
};

LoopbackServer::LoopbackServer(LoopbackScheme scheme, int port,
                               const std::vector<std::string>& certificate_dns_names)
    : impl_(std::make_unique<Impl>()) {
  impl_->scheme = scheme;
  impl_->server = make_server(scheme, certificate_dns_names, impl_->spki, impl_->pem);
  httplib::Server& server = *impl_->server;
  server.new_task_queue = [this] { return new CountingTaskQueue(impl_->connections); };
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    impl_->handle(request, response);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  if (port == 0) {
    impl_->port = server.bind_to_any_port("127.0.0.1");
  } else {
    impl_->port = server.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (!listening()) return;
  impl_->listener = std::thread([this] { impl_->server->listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  impl_->server->stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

bool LoopbackServer::listening() const { return impl_->port > 0; }

std::string LoopbackServer::origin() const {
  const char* scheme = impl_->scheme == LoopbackScheme::http ? "http" : "https";
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(impl_->port);
}

void LoopbackServer::serve(const std::string& path, ScriptedReply reply) {
  serve_in_turn(path, {std::move(reply)});
}

void LoopbackServer::serve_in_turn(const std::string& path, std::vector<ScriptedReply> replies) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies[path] = std::move(replies);
}

std::string LoopbackServer::certificate_spki_sha256_base64() const { return impl_->spki; }

std::string LoopbackServer::certificate_pem() const { return impl_->pem; }

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t LoopbackServer::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

std::size_t LoopbackServer::connection_count() const { return impl_->connections.load(); }

std::vector<std::string> sse_events(const std::vector<std::string>& payloads) {
  std::vector<std::string> events;
  for (const std::string& payload : payloads) events.push_back("data: " + payload + "\n\n");
  return events;
}

}  // namespace vask::test_support
