#include "cloud_transport/connection_test.hpp"

#include "cloud_transport/internal/provider_exchange.hpp"
#include "cloud_transport/internal/provider_text.hpp"
#include "cloud_transport/provider_request.hpp"
#include "cloud_transport/provider_stream.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "network/airgap.hpp"

namespace vask::cloud_transport {

namespace {

using foundation::Json;
using provider_catalog::ProviderProtocol;

Json user_prompt_message() {
  Json message = Json::object();
  message["role"] = "user";
  message["content"] = std::string(kConnectionTestPrompt);
  return message;
}

std::string with_model(std::string path, std::string_view model_id) {
  for (std::size_t at = path.find("{model}"); at != std::string::npos;
       at = path.find("{model}", at + model_id.size())) {
    path.replace(at, 7, model_id);
  }
  return path;
}

}  // namespace

credentials::ConnectionReceiptSummary receipt_summary(const ProviderConnectionReceipt& receipt) {
  return {receipt.provider_id, receipt.model_id, receipt.status};
}

Json connection_test_body(ProviderProtocol protocol, std::string_view model_id) {
  Json body = Json::object();
  switch (protocol) {
    case ProviderProtocol::google_generate_content:
      body["contents"] =
          Json::array({Json{{"parts", Json::array({Json{{"text", kConnectionTestPrompt}}})}}});
      break;
    case ProviderProtocol::anthropic_messages:
      body["model"] = std::string(model_id);
      body["max_tokens"] = 16;
      body["messages"] = Json::array({user_prompt_message()});
      break;
    case ProviderProtocol::open_ai_chat_completions:
      body["model"] = std::string(model_id);
      body["messages"] = Json::array({user_prompt_message()});
      break;
  }
  return body;
}

TransportResult<ProviderConnectionReceipt> test_provider_connection_with_descriptor(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view model_id,
    std::string_view api_key, const foundation::CancellationToken& cancellation) {
  auto permit = network::airgap::EgressPermit::try_acquire();
  if (!permit) return transport_failure(CloudTransportErrorKind::AirGapActive);
  if (auto model = descriptor.model(model_id); !model) {
    return std::unexpected(CloudTransportError::catalog(model.error()));
  }
  std::string body =
      foundation::write_compact_json(connection_test_body(descriptor.protocol, model_id));
  ProviderConnectionReceipt receipt;
  receipt.request_digest = foundation::sha256_hex(body);

  TransportResult<http::Client> client = connection_test_client();
  if (!client) return std::unexpected(client.error());
  receipt.started_at_unix_ms = foundation::unix_time_ms_u64();

  std::string path = descriptor.endpoint_path;
  if (descriptor.protocol == ProviderProtocol::google_generate_content) {
    path = with_model(std::move(path), model_id);
  }
  TransportResult<std::string> url = resolved_validated_endpoint(descriptor, path);
  if (!url) return std::unexpected(url.error());
  TransportResult<http::Request> request = build_resolved_authenticated_request_at(
      descriptor.protocol, api_key, std::move(body), std::move(*url));
  if (!request) return std::unexpected(request.error());

  TransportResult<BoundedResponse> answer =
      read_bounded_response(*client, *request, provider_stop_check(cancellation));
  if (!answer) return std::unexpected(answer.error());
  const std::uint16_t status = answer->head.status;
  if (status < 200 || status > 299) {
    return std::unexpected(CloudTransportError::provider_rejected(
        status, safe_provider_error_detail(descriptor.protocol, answer->body, api_key)));
  }
  receipt.response_digest = foundation::sha256_hex(answer->body);
  foundation::Result<Json> json =
      foundation::read_json(answer->body, {.max_bytes = kMaxResponseBodyBytes});
  if (!json) return transport_failure(CloudTransportErrorKind::ResponseNotJson);
  if (!has_completion_envelope(descriptor.protocol, *json)) {
    return transport_failure(CloudTransportErrorKind::NoUsableResponse);
  }
  receipt.provider_id = descriptor.provider_id;
  receipt.model_id = std::string(model_id);
  receipt.finished_at_unix_ms = foundation::unix_time_ms_u64();
  return receipt;
}

}  // namespace vask::cloud_transport
