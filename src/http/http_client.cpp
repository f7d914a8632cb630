#include "http/http_client.hpp"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <mutex>

namespace vask::http {

namespace {

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

std::string_view trim_header_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

struct CurlList {
  curl_slist* list = nullptr;
  ~CurlList() { curl_slist_free_all(list); }
  bool append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) return false;
    list = grown;
    return true;
  }
};

// The state one exchange shares with libcurl's callbacks.
struct Exchange {
  CURL* curl = nullptr;
  ResponseHandler* handler = nullptr;
  const StopCheck* stop = nullptr;
  std::optional<std::chrono::steady_clock::duration> idle_limit;
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  ResponseHead head;
  bool head_delivered = false;
  bool handler_refused = false;
  bool stopped = false;

  // Ends the head at its blank line; informational (1xx) heads are dropped.
  bool finish_head() {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {
      head = {};
      return true;
    }
    head.status = static_cast<std::uint16_t>(std::clamp(status, 0L, 65535L));
    char* peer_address = nullptr;
    long peer_port = 0;
    if (curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &peer_address) == CURLE_OK &&
        curl_easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &peer_port) == CURLE_OK &&
        peer_address != nullptr && *peer_address != '\0' && peer_port > 0 && peer_port <= 65535) {
      head.peer = PeerAddress{peer_address, static_cast<std::uint16_t>(peer_port)};
    }
    if (auto length = head.header("content-length")) {
      std::uint64_t value = 0;
      auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
      if (error == std::errc() && end == length->data() + length->size()) {
        head.content_length = value;
      }
    }
    head_delivered = true;
    if (!handler->on_head(head)) {
      handler_refused = true;
      return false;
    }
    return true;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  exchange.last_activity = std::chrono::steady_clock::now();
  if (exchange.head_delivered) return line.size();  // trailers
  const std::string_view content = trim_header_space(line);
  if (content.empty()) return exchange.finish_head() ? line.size() : 0;
  if (content.starts_with("HTTP/")) {
    exchange.head.headers.clear();
    return line.size();
  }
  const std::size_t colon = content.find(':');
  if (colon != std::string_view::npos) {
    exchange.head.headers.push_back({lower_case(content.substr(0, colon)),
                                     std::string(trim_header_space(content.substr(colon + 1)))});
  }
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  exchange.last_activity = std::chrono::steady_clock::now();
  if (!exchange.head_delivered && !exchange.finish_head()) return 0;
  if (!exchange.handler->on_body(std::string_view(data, length))) {
    exchange.handler_refused = true;
    return 0;
  }
  return length;
}

// Called once the connection is made, before the request is sent.
int on_connected(void* user, char*, char*, int, int) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (*exchange.stop && (*exchange.stop)()) {
    exchange.stopped = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (*exchange.stop && (*exchange.stop)()) {
    exchange.stopped = true;
    return 1;
  }
  // An idle stall ends the exchange like a read failure.
  if (exchange.idle_limit &&
      std::chrono::steady_clock::now() - exchange.last_activity > *exchange.idle_limit) {
    return 1;
  }
  return 0;
}

// Adds the request's extra certificate to the authorities of each new TLS context.
CURLcode add_extra_trusted_ca(CURL*, void* ssl_context, void* pem_text) {
  const std::string& pem = *static_cast<const std::string*>(pem_text);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return CURLE_SSL_CERTPROBLEM;
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (certificate == nullptr) return CURLE_SSL_CERTPROBLEM;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  const bool added = store != nullptr && X509_STORE_add_cert(store, certificate) == 1;
  X509_free(certificate);
  return added ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

std::string bracketed(const std::string& address) {
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

// The pin as libcurl's resolve entry ("host:port:addr,addr") or, for a test route, its
// connect-to entry ("host:port:addr:connect_port").
std::string pin_entry(const PinnedHost& pin) {
  std::string entry = pin.host + ":" + std::to_string(pin.port) + ":";
  if (pin.connect_port) {
    return entry + bracketed(pin.addresses.front()) + ":" + std::to_string(*pin.connect_port);
  }
  for (std::size_t i = 0; i < pin.addresses.size(); ++i) {
    if (i > 0) entry += ",";
    entry += bracketed(pin.addresses[i]);
  }
  return entry;
}

struct CurlEasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

}  // namespace

std::optional<std::string_view> ResponseHead::header(std::string_view lower_case_name) const {
  for (const Header& candidate : headers) {
    if (candidate.name == lower_case_name) return candidate.value;
  }
  return std::nullopt;
}

struct Client::Handle {
  CURL* curl = nullptr;
  ClientSettings settings;
  ~Handle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

Client::Client(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

foundation::Result<Client> Client::create(const ClientSettings& settings) {
  initialise_curl_once();
  auto handle = std::make_unique<Handle>();
  handle->curl = curl_easy_init();
  if (handle->curl == nullptr) {
    return foundation::fail("http_client_unavailable", "the HTTP client could not be prepared");
  }
  handle->settings = settings;
  return Client(std::move(handle));
}

std::expected<void, TransferFailure> Client::perform(const Request& request,
                                                     ResponseHandler& handler,
                                                     const StopCheck& stop) const {
  if (stop && stop()) return std::unexpected(TransferFailure::stopped);
  const ClientSettings& settings = handle_->settings;
  // A pinned request, or one trusting an extra authority, runs on a handle of its own: its
  // resolve entries, connections and authorities then end with it and reach no other request.
  std::unique_ptr<CURL, CurlEasyDeleter> own_handle;
  if (request.pinned || request.extra_trusted_ca_pem) {
    own_handle.reset(curl_easy_init());
    if (own_handle == nullptr) return std::unexpected(TransferFailure::no_response);
  }
  CURL* curl = own_handle ? own_handle.get() : handle_->curl;
  curl_easy_reset(curl);

  Exchange exchange;
  exchange.curl = curl;
  exchange.handler = &handler;
  exchange.stop = &stop;

  CurlList headers;
  // An empty "Expect:" keeps libcurl from waiting for "100 Continue" before a large body.
  bool listed = headers.append("Expect:");
  for (const Header& header : request.headers) {
    listed = listed && headers.append(header.name + ": " + header.value);
  }
  CurlList pins;
  if (request.pinned) {
    if (request.pinned->addresses.empty()) return std::unexpected(TransferFailure::no_response);
    listed = listed && pins.append(pin_entry(*request.pinned));
  }
  if (!listed) return std::unexpected(TransferFailure::no_response);
  if (request.pinned) {
    curl_easy_setopt(curl, request.pinned->connect_port ? CURLOPT_CONNECT_TO : CURLOPT_RESOLVE,
                     pins.list);
  }
  if (request.extra_trusted_ca_pem) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, add_extra_trusted_ca);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &*request.extra_trusted_ca_pem);
  }

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Set here rather than left to libcurl's defaults, so that no build or reset can turn them off.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.connect_timeout.count()));
  if (settings.total_timeout) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout->count()));
  }
  if (settings.idle_timeout) exchange.idle_limit = *settings.idle_timeout;
  if (settings.receive_buffer_bytes) {
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(*settings.receive_buffer_bytes));
  }
  if (request.method == Method::post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_connected);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);

  const CURLcode result = curl_easy_perform(curl);
  // A head without body (HEAD-like or empty answers) still reaches the handler.
  if (result == CURLE_OK && !exchange.head_delivered && !exchange.finish_head()) {
    return std::unexpected(TransferFailure::refused_by_handler);
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  if (result == CURLE_OK) return {};
  if (exchange.stopped) return std::unexpected(TransferFailure::stopped);
  if (exchange.handler_refused) return std::unexpected(TransferFailure::refused_by_handler);
  if (result == CURLE_OPERATION_TIMEDOUT) return std::unexpected(TransferFailure::timed_out);
  if (!exchange.head_delivered) return std::unexpected(TransferFailure::no_response);
  return std::unexpected(TransferFailure::body_unreadable);
}

}  // namespace vask::http
