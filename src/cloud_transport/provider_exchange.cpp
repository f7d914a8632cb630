#include "cloud_transport/internal/provider_exchange.hpp"

#include "cloud_transport/provider_stream.hpp"
#include "network/airgap.hpp"

namespace vask::cloud_transport {

namespace {

class BoundedBodyHandler final : public http::ResponseHandler {
 public:
  explicit BoundedBodyHandler(BoundedResponse& response) : response_(response) {}

  bool on_head(const http::ResponseHead& head) override {
    response_.head = head;
    too_large_ = head.content_length && *head.content_length > kMaxResponseBodyBytes;
    return !too_large_;
  }

  bool on_body(std::string_view bytes) override {
    if (response_.body.size() + bytes.size() > kMaxResponseBodyBytes) {
      too_large_ = true;
      return false;
    }
    response_.body.append(bytes);
    return true;
  }

  bool too_large() const { return too_large_; }

 private:
  BoundedResponse& response_;
  bool too_large_ = false;
};

}  // namespace

http::StopCheck provider_stop_check(const foundation::CancellationToken& cancellation) {
  return [cancellation] {
    return cancellation.is_cancelled() || network::airgap::air_gap_mode_active();
  };
}

CloudTransportError stopped_exchange_error() {
  return CloudTransportError(network::airgap::air_gap_mode_active()
                                 ? CloudTransportErrorKind::AirGapActive
                                 : CloudTransportErrorKind::Cancelled);
}

TransportResult<BoundedResponse> read_bounded_response(const http::Client& client,
                                                       const http::Request& request,
                                                       const http::StopCheck& stop) {
  BoundedResponse response;
  BoundedBodyHandler handler(response);
  auto sent = client.perform(request, handler, stop);
  if (handler.too_large()) return transport_failure(CloudTransportErrorKind::ResponseTooLarge);
  if (!sent) {
    switch (sent.error()) {
      case http::TransferFailure::no_response:
      case http::TransferFailure::timed_out:
        return transport_failure(CloudTransportErrorKind::OriginUnreachable);
      case http::TransferFailure::stopped:
        return std::unexpected(stopped_exchange_error());
      case http::TransferFailure::body_unreadable:
      case http::TransferFailure::refused_by_handler:
        return transport_failure(CloudTransportErrorKind::ResponseUnreadable);
    }
  }
  return response;
}

}  // namespace vask::cloud_transport
