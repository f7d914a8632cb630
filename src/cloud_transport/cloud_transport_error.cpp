#include "cloud_transport/cloud_transport_error.hpp"

#include <fmt/format.h>

#include <utility>

namespace vask::cloud_transport {

CloudTransportError CloudTransportError::catalog(provider_catalog::ProviderCatalogError error) {
  CloudTransportError made(CloudTransportErrorKind::Catalog);
  made.catalog_error_ = error;
  return made;
}

CloudTransportError CloudTransportError::provider_rejected(std::uint16_t status,
                                                           std::string detail) {
  CloudTransportError made(CloudTransportErrorKind::ProviderRejected);
  made.status_ = status;
  made.detail_ = std::move(detail);
  return made;
}

std::string CloudTransportError::message() const {
  using enum CloudTransportErrorKind;
  switch (kind_) {
    case AirGapActive:
      return "Air-Gap Mode blocked the cloud provider transport";
    case Catalog:
      return std::string(provider_catalog::provider_catalog_error_message(catalog_error_));
    case ClientUnavailable:
      return "cloud provider client could not be prepared";
    case ApiKeyHeaderInvalid:
      return "provider API key could not be used as a request header";
    case ConnectionTestRequestInvalid:
      return "provider connection-test request is invalid";
    case CompletionRequestInvalid:
      return "provider completion request is invalid";
    case StructuredOutputSchemaInvalid:
      return "provider structured output schema is invalid";
    case ContextEnvelopeExceeded:
      return "provider completion request exceeds the bounded context envelope";
    case OriginUnreachable:
      return "provider request could not reach its fixed origin";
    case ProviderRejected:
      return fmt::format("provider returned HTTP {}: {}", status_, detail_);
    case ResponseTooLarge:
      return "provider returned more data than the connection test permits";
    case ResponseUnreadable:
      return "provider response could not be read";
    case ResponseNotJson:
      return "provider response was not valid JSON";
    case NoUsableResponse:
      return "provider returned no usable response";
    case Cancelled:
      return "the cloud provider request was cancelled";
  }
  return "provider response could not be read";
}

std::ostream& operator<<(std::ostream& out, const CloudTransportError& error) {
  return out << error.message();
}

}  // namespace vask::cloud_transport
