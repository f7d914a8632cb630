// The coded error the cloud connection commands hand to the interface, and how transport, vault,
// store and setup-state failures map into it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cloud_transport/cloud_transport_error.hpp"
#include "credentials/credential_error.hpp"
#include "data/native_data_error.hpp"
#include "foundation/record.hpp"
#include "startup/startup_error.hpp"

namespace vask::commands {

enum class CloudConnectionErrorCode : std::uint8_t {
  license_required,
  unsupported_provider_or_model,
  invalid_api_key,
  credential_unavailable,
  credential_write_failed,
  request_failed,
  provider_rejected,
  invalid_response,
  state_update_failed,
  worker_failed,
};

constexpr auto enum_texts(CloudConnectionErrorCode) {
  using enum CloudConnectionErrorCode;
  return std::to_array<foundation::EnumText<CloudConnectionErrorCode>>({
      {license_required, "license_required"},
      {unsupported_provider_or_model, "unsupported_provider_or_model"},
      {invalid_api_key, "invalid_api_key"},
      {credential_unavailable, "credential_unavailable"},
      {credential_write_failed, "credential_write_failed"},
      {request_failed, "request_failed"},
      {provider_rejected, "provider_rejected"},
      {invalid_response, "invalid_response"},
      {state_update_failed, "state_update_failed"},
      {worker_failed, "worker_failed"},
  });
}

struct CloudConnectionError {
  CloudConnectionErrorCode code = CloudConnectionErrorCode::worker_failed;
  std::string provider_id;
  std::string model_id;  // empty where the command has no model
  std::string diagnostic;

  friend bool operator==(const CloudConnectionError&, const CloudConnectionError&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CloudConnectionError;
    return closed_record("CloudConnectionError", required(&T::code, "code"),
                         required(&T::provider_id, "providerId"), required(&T::model_id, "modelId"),
                         required(&T::diagnostic, "diagnostic"));
  }

  // The code of the transport failure's kind; its message as diagnostic.
  static CloudConnectionError from_transport(const cloud_transport::CloudTransportError& error,
                                             std::string_view provider_id,
                                             std::string_view model_id);
  // The code of the vault failure; its fixed message as diagnostic.
  static CloudConnectionError from_credential(credentials::CredentialError error,
                                              std::string_view provider_id,
                                              std::string_view model_id);
  // license_required with the message of the failed agreement check.
  static CloudConnectionError license_required(const startup::StartupError& error,
                                               std::string_view provider_id,
                                               std::string_view model_id);
  // state_update_failed with the setup-state error's message.
  static CloudConnectionError from_startup_error(const startup::StartupError& error,
                                                 std::string_view provider_id,
                                                 std::string_view model_id);
  // state_update_failed with "code: diagnostic".
  static CloudConnectionError from_store(const data::NativeDataError& error,
                                         std::string_view provider_id, std::string_view model_id);
};

}  // namespace vask::commands
