#include "commands/cloud_connection_error.hpp"

namespace vask::commands {

namespace {

CloudConnectionErrorCode transport_code(cloud_transport::CloudTransportErrorKind kind) {
  using enum cloud_transport::CloudTransportErrorKind;
  switch (kind) {
    case AirGapActive:
    case ClientUnavailable:
    case OriginUnreachable:
      return CloudConnectionErrorCode::request_failed;
    case Catalog:
    case ConnectionTestRequestInvalid:
    case CompletionRequestInvalid:
    case StructuredOutputSchemaInvalid:
    case ContextEnvelopeExceeded:
      return CloudConnectionErrorCode::unsupported_provider_or_model;
    case ApiKeyHeaderInvalid:
      return CloudConnectionErrorCode::invalid_api_key;
    case ProviderRejected:
      return CloudConnectionErrorCode::provider_rejected;
    case ResponseTooLarge:
    case ResponseUnreadable:
    case ResponseNotJson:
    case NoUsableResponse:
      return CloudConnectionErrorCode::invalid_response;
    case Cancelled:
      return CloudConnectionErrorCode::worker_failed;
  }
  return CloudConnectionErrorCode::request_failed;
}

CloudConnectionErrorCode credential_code(credentials::CredentialError error) {
  using enum credentials::CredentialError;
  switch (error) {
    case InvalidApiKey:
      return CloudConnectionErrorCode::invalid_api_key;
    case UnsupportedProvider:
    case UnverifiedReceipt:
      return CloudConnectionErrorCode::unsupported_provider_or_model;
    case BackendUnavailable:
    case NotConfigured:
    case ReadFailed:
      return CloudConnectionErrorCode::credential_unavailable;
    case WriteFailed:
    case DeleteFailed:
    case LegacyRetirementFailed:
      return CloudConnectionErrorCode::credential_write_failed;
  }
  return CloudConnectionErrorCode::credential_unavailable;
}

}  // namespace

CloudConnectionError CloudConnectionError::from_transport(
    const cloud_transport::CloudTransportError& error, std::string_view provider_id,
    std::string_view model_id) {
  return {transport_code(error.kind()), std::string(provider_id), std::string(model_id),
          error.message()};
}

CloudConnectionError CloudConnectionError::from_credential(credentials::CredentialError error,
                                                           std::string_view provider_id,
                                                           std::string_view model_id) {
  return {credential_code(error), std::string(provider_id), std::string(model_id),
          std::string(credentials::credential_error_message(error))};
}

CloudConnectionError CloudConnectionError::from_startup_error(const startup::StartupError& error,
                                                              std::string_view provider_id,
                                                              std::string_view model_id) {
  return {CloudConnectionErrorCode::state_update_failed, std::string(provider_id),
          std::string(model_id), error.message};
}

CloudConnectionError CloudConnectionError::license_required(const startup::StartupError& error,
                                                            std::string_view provider_id,
                                                            std::string_view model_id) {
  return {CloudConnectionErrorCode::license_required, std::string(provider_id),
          std::string(model_id), error.message};
}

CloudConnectionError CloudConnectionError::from_store(const data::NativeDataError& error,
                                                      std::string_view provider_id,
                                                      std::string_view model_id) {
  return {CloudConnectionErrorCode::state_update_failed, std::string(provider_id),
          std::string(model_id), error.code + ": " + error.diagnostic};
}

}  // namespace vask::commands
