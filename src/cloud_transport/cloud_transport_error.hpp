// The error of every request sent to a cloud provider (a completion or a connection test). Each
// kind prints one fixed English message that is safe to show and to log; a provider's refusal
// carries its status and a redacted, shortened detail.
#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>

#include "provider_catalog/provider_protocol.hpp"

namespace vask::cloud_transport {

enum class CloudTransportErrorKind : std::uint8_t {
  AirGapActive,
  Catalog,
  ClientUnavailable,
  ApiKeyHeaderInvalid,
  ConnectionTestRequestInvalid,
  CompletionRequestInvalid,
  StructuredOutputSchemaInvalid,
  ContextEnvelopeExceeded,
  OriginUnreachable,
  ProviderRejected,
  ResponseTooLarge,
  ResponseUnreadable,
  ResponseNotJson,
  NoUsableResponse,
  Cancelled,  // the caller's cancellation ended the exchange
};

class CloudTransportError {
 public:
  // Requires: `kind` is neither Catalog nor ProviderRejected (they have their own constructors).
  explicit CloudTransportError(CloudTransportErrorKind kind) : kind_(kind) {}

  static CloudTransportError catalog(provider_catalog::ProviderCatalogError error);
  // Requires: `detail` is already the safe detail (redacted and sanitised).
  static CloudTransportError provider_rejected(std::uint16_t status, std::string detail);

  CloudTransportErrorKind kind() const { return kind_; }
  provider_catalog::ProviderCatalogError catalog_error() const { return catalog_error_; }
  std::uint16_t status() const { return status_; }
  const std::string& detail() const { return detail_; }

  // The fixed message, e.g. "provider returned HTTP 401: request rejected".
  std::string message() const;

  friend bool operator==(const CloudTransportError&, const CloudTransportError&) = default;

 private:
  CloudTransportErrorKind kind_;
  provider_catalog::ProviderCatalogError catalog_error_ =
      provider_catalog::ProviderCatalogError::UnknownProvider;
  std::uint16_t status_ = 0;
  std::string detail_;
};

template <class T>
using TransportResult = std::expected<T, CloudTransportError>;

inline std::unexpected<CloudTransportError> transport_failure(CloudTransportErrorKind kind) {
  return std::unexpected(CloudTransportError(kind));
}

std::ostream& operator<<(std::ostream& out, const CloudTransportError& error);

}  // namespace vask::cloud_transport
