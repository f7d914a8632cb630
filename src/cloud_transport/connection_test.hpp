// The connection test that proves an API key before it is kept: one small fixed completion
// request to the provider's own endpoint, accepted only when a well-formed completion comes back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cloud_transport/cloud_transport_error.hpp"
#include "credentials/connection_receipt.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "provider_catalog/cloud_provider_descriptor.hpp"

namespace vask::cloud_transport {

inline constexpr std::string_view kConnectionTestPrompt =
    "Confirm that this API connection is working.";

// The proof of one passed connection test.
struct ProviderConnectionReceipt {
  std::uint16_t schema_version = 1;
  std::string provider_id;
  std::string model_id;
  std::string status = "verified";
  std::string request_digest;   // SHA-256 of the exact body sent
  std::string response_digest;  // SHA-256 of the exact body received
  std::uint64_t started_at_unix_ms = 0;
  std::uint64_t finished_at_unix_ms = 0;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ProviderConnectionReceipt;
    return closed_record("ProviderConnectionReceipt", required(&T::schema_version, "schemaVersion"),
                         required(&T::provider_id, "providerId"), required(&T::model_id, "modelId"),
                         required(&T::status, "status"),
                         required(&T::request_digest, "requestDigest"),
                         required(&T::response_digest, "responseDigest"),
                         required(&T::started_at_unix_ms, "startedAtUnixMs"),
                         required(&T::finished_at_unix_ms, "finishedAtUnixMs"));
  }
};

// What the credential vault checks of a receipt before it keeps a key.
credentials::ConnectionReceiptSummary receipt_summary(const ProviderConnectionReceipt& receipt);

// The fixed test body of `protocol`: Google {contents:[{parts:[{text}]}]}; Anthropic {model,
// max_tokens:16, messages:[{role:"user", content}]}; OpenAI-style {model, messages:[...]}.
foundation::Json connection_test_body(provider_catalog::ProviderProtocol protocol,
                                      std::string_view model_id);

// Sends the test for `model_id` with `api_key` and returns the receipt of a 2xx answer that has
// its shape's completion envelope. Blocking; at most one request; stores nothing. Checks in
// order: air-gap gate, model among the descriptor's, client, endpoint, key header, send,
// declared length, bounded read, status, JSON, envelope. A test cancelled (or air-gap mode
// switched on) before the send resolves, connects and sends nothing; later, it ends the exchange.
// Errors: CloudTransportError (Cancelled or AirGapActive for a stopped exchange).
TransportResult<ProviderConnectionReceipt> test_provider_connection_with_descriptor(
    const provider_catalog::CloudProviderDescriptor& descriptor, std::string_view model_id,
    std::string_view api_key, const foundation::CancellationToken& cancellation = {});

}  // namespace vask::cloud_transport
