// The pieces every provider exchange shares: the check that ends an exchange when the caller
// cancels or air-gap mode is switched on, and the bounded read of a whole (non-streamed) answer.
#pragma once

#include <string>

#include "cloud_transport/cloud_transport_error.hpp"
#include "foundation/cancellation.hpp"
#include "http/http_client.hpp"

namespace vask::cloud_transport {

// True once `cancellation` is cancelled or air-gap mode is on.
http::StopCheck provider_stop_check(const foundation::CancellationToken& cancellation);

// The error of an exchange that the stop check ended: AirGapActive while air-gap mode is on,
// otherwise Cancelled.
CloudTransportError stopped_exchange_error();

struct BoundedResponse {
  http::ResponseHead head;
  std::string body;
};

// Sends `request` and keeps the whole answer, whatever its status. Errors: OriginUnreachable (no
// answer), ResponseTooLarge (a declared length or a body above 1 MiB; at most one byte more is
// read), ResponseUnreadable, and stopped_exchange_error().
TransportResult<BoundedResponse> read_bounded_response(const http::Client& client,
                                                       const http::Request& request,
                                                       const http::StopCheck& stop);

}  // namespace vask::cloud_transport
