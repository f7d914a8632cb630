#include "cloud_transport/streaming_completion.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "cloud_transport/internal/provider_exchange.hpp"
#include "cloud_transport/internal/provider_text.hpp"
#include "cloud_transport/reasoning_settings.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "network/airgap.hpp"

namespace vask::cloud_transport {

namespace {

using foundation::Json;
using provider_catalog::ProviderProtocol;

// Streams a 2xx answer into the event reader and keeps any other answer whole, within bounds.
class CompletionAnswerHandler final : public http::ResponseHandler {
 public:
  CompletionAnswerHandler(ProviderProtocol protocol, std::uint64_t stream_limit,
                          const TextDeltaSink& sink)
      : stream_limit_(stream_limit), reader_(protocol, stream_limit, sink) {}

  bool on_head(const http::ResponseHead& head) override {
    head_ = head;
    success_ = head.status >= 200 && head.status <= 299;
    const std::uint64_t limit = success_ ? stream_limit_ : kMaxResponseBodyBytes;
    if (head.content_length && *head.content_length > limit) {
      failure_ = CloudTransportError(CloudTransportErrorKind::ResponseTooLarge);
      return false;
    }
    return true;
  }

  bool on_body(std::string_view bytes) override {
    if (success_) {
      if (auto pushed = reader_.push(bytes); !pushed) {
        failure_ = pushed.error();
        return false;
      }
      return true;
    }
    if (error_body_.size() + bytes.size() > kMaxResponseBodyBytes) {
      failure_ = CloudTransportError(CloudTransportErrorKind::ResponseTooLarge);
      return false;
    }
    error_body_.append(bytes);
    return true;
  }

  const http::ResponseHead& head() const { return head_; }
  bool success() const { return success_; }
  const std::string& error_body() const { return error_body_; }
  const std::optional<CloudTransportError>& failure() const { return failure_; }
  ProviderStreamReader& reader() { return reader_; }

 private:
  std::uint64_t stream_limit_;
  ProviderStreamReader reader_;
  http::ResponseHead head_;
  bool success_ = false;
  std::string error_body_;
  std::optional<CloudTransportError> failure_;
};

struct Attempt {
  TransportResult<void> outcome;
  std::unique_ptr<CompletionAnswerHandler> handler;
};

// Sends `body_text` once. The answer is in the handler; the outcome says whether it arrived.
Attempt send_once(const http::Client& client,
                  const provider_catalog::CloudProviderDescriptor& descriptor,
                  std::string_view model_id, std::string_view api_key, std::string body_text,
                  std::uint64_t stream_limit, const TextDeltaSink& sink,
                  const http::StopCheck& stop) {
  Attempt attempt{
      {}, std::make_unique<CompletionAnswerHandler>(descriptor.protocol, stream_limit, sink)};
  TransportResult<http::Request> request = build_resolved_authenticated_streaming_request(
      descriptor, model_id, api_key, std::move(body_text));
  if (!request) {
    attempt.outcome = std::unexpected(request.error());
    return attempt;
  }
  auto sent = client.perform(*request, *attempt.handler, stop);
  if (attempt.handler->failure()) {
    attempt.outcome = std::unexpected(*attempt.handler->failure());
  } else if (!sent) {
    switch (sent.error()) {
      case http::TransferFailure::no_response:
      case http::TransferFailure::timed_out:
        attempt.outcome = transport_failure(CloudTransportErrorKind::OriginUnreachable);
        break;
      case http::TransferFailure::stopped:
        attempt.outcome = std::unexpected(stopped_exchange_error());
        break;
      case http::TransferFailure::body_unreadable:
      case http::TransferFailure::refused_by_handler:
        attempt.outcome = transport_failure(CloudTransportErrorKind::ResponseUnreadable);
        break;
    }
  }
  return attempt;
}

bool sends_strict_schema(const Json& body) {
  const Json::json_pointer path("/response_format/type");
  return body.contains(path) && body.at(path) == "json_schema";
}

TransportResult<std::string> serialise_bounded(const Json& body) {
  std::string text = foundation::write_compact_json(body);
  if (text.size() > kMaxRequestBodyBytes) {
    return transport_failure(CloudTransportErrorKind::ContextEnvelopeExceeded);
  }
  return text;
}

ProviderStructuredOutputDiagnostics structured_diagnostics(std::string_view adapter,
                                                           const Json& schema,
                                                           const Json& final_body) {
  const std::string schema_text = foundation::write_compact_json(schema);
  const Json::json_pointer path("/response_format/type");
  const bool json_mode = final_body.contains(path) && final_body.at(path) == "json_object";
  ProviderStructuredOutputDiagnostics diagnostics;
  diagnostics.adapter = std::string(json_mode ? kJsonObjectAdapter : adapter);
  diagnostics.authoritative_schema_sha256 = foundation::sha256_hex(schema_text);
  diagnostics.schema_bytes = static_cast<std::uint32_t>(
      std::min<std::size_t>(schema_text.size(), std::numeric_limits<std::uint32_t>::max()));
  return diagnostics;
}

// The message sizes of the token budget: the leading system message, everything after it, the
// history between it and the last message, and the last message.
context_capacity::MessageByteSizes message_byte_sizes(const ProviderCompletionRequest& request) {
  context_capacity::MessageByteSizes sizes;
  const auto& messages = request.messages;
  const bool leading_system = messages.front().role == CloudMessageRole::system;
  const std::size_t first = leading_system ? 1 : 0;
  if (leading_system) sizes.system = messages.front().content.size();
  for (std::size_t i = first; i < messages.size(); ++i) {
    sizes.conversation += messages[i].content.size();
    if (i + 1 < messages.size()) sizes.history += messages[i].content.size();
  }
  sizes.current_request = messages.back().content.size();
  return sizes;
}

}  // namespace

TransportResult<ProviderCompletionReceipt> complete_provider_turn_streaming_with_descriptor(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view model_id,
    std::string_view api_key, const ProviderCompletionRequest& request, const TextDeltaSink& sink,
    const CompletionControls& controls) {
  auto permit = network::airgap::EgressPermit::try_acquire();
  if (!permit) return transport_failure(CloudTransportErrorKind::AirGapActive);

  auto model = descriptor.model(model_id);
  if (!model) return std::unexpected(CloudTransportError::catalog(model.error()));
  if (auto valid = validate_completion_request(request, (*model)->max_output_tokens); !valid) {
    return std::unexpected(valid.error());
  }
  std::string_view adapter;
  if (request.json_schema) {
    auto preflight =
        preflight_provider_structured_output_schema(descriptor.protocol, *request.json_schema);
    if (!preflight) return std::unexpected(preflight.error());
    adapter = *preflight;
  }
  const bool openai = descriptor.protocol == ProviderProtocol::open_ai_chat_completions;
  Json body = streaming_completion_body(descriptor.protocol, model_id, request);
  if (request.json_schema && openai && !descriptor.supports_strict_json_schema) {
    apply_json_mode(*request.json_schema, body);
  }
  TransportResult<std::string> body_text = serialise_bounded(body);
  if (!body_text) return std::unexpected(body_text.error());
  TransportResult<http::Client> client = hardened_completion_client(controls.idle_limit);
  if (!client) return std::unexpected(client.error());

  ProviderCompletionReceipt receipt;
  receipt.started_at_unix_ms = foundation::unix_time_ms_u64();
  const std::uint64_t stream_limit = stream_byte_limit(request.max_output_tokens);
  const http::StopCheck stop = provider_stop_check(controls.cancellation);
  Attempt attempt = send_once(*client, descriptor, model_id, api_key, std::move(*body_text),
                              stream_limit, sink, stop);
  if (!attempt.outcome) return std::unexpected(attempt.outcome.error());

  if (openai && attempt.handler->head().status == 400 && sends_strict_schema(body) &&
      strict_format_rejected(attempt.handler->error_body())) {
    apply_json_mode(*request.json_schema, body);
    TransportResult<std::string> retried_text = serialise_bounded(body);
    if (!retried_text) return std::unexpected(retried_text.error());
    attempt = send_once(*client, descriptor, model_id, api_key, std::move(*retried_text),
                        stream_limit, sink, stop);
    if (!attempt.outcome) return std::unexpected(attempt.outcome.error());
  }
  receipt.request_digest = foundation::sha256_hex(foundation::write_compact_json(body));

  if (!attempt.handler->success()) {
    return std::unexpected(CloudTransportError::provider_rejected(
        attempt.handler->head().status,
        safe_provider_error_detail(descriptor.protocol, attempt.handler->error_body(), api_key)));
  }
  TransportResult<ProviderStreamResult> stream = attempt.handler->reader().finish();
  if (!stream) return std::unexpected(stream.error());

  receipt.provider_id = descriptor.provider_id;
  receipt.model_id = std::string(model_id);
  receipt.response_digest = foundation::sha256_hex(stream->response_bytes);
  receipt.text = std::move(stream->text);
  receipt.thoughts = std::move(stream->thoughts);
  receipt.input_tokens = stream->input_tokens;
  receipt.output_tokens = stream->output_tokens;
  receipt.stop_reason = std::move(stream->stop_reason);
  if (receipt.input_tokens) {
    receipt.token_budget = context_capacity::TurnTokenBudget::observed_provider_usage(
        request.budget_phase, descriptor.provider_id, (*model)->context_window,
        *receipt.input_tokens, request.max_output_tokens, message_byte_sizes(request));
  }
  if (request.json_schema) {
    receipt.structured_output = structured_diagnostics(adapter, *request.json_schema, body);
  }
  receipt.finished_at_unix_ms = foundation::unix_time_ms_u64();
  return receipt;
}

}  // namespace vask::cloud_transport
