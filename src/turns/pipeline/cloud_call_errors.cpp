#include "turns/pipeline/cloud_call_errors.hpp"

#include <utility>

namespace vask::turns::pipeline {

std::vector<cloud_transport::CloudMessage> provider_messages(
    const std::vector<inference::contracts::LocalChatMessage>& messages) {
  using inference::contracts::LocalChatRole;
  std::vector<cloud_transport::CloudMessage> converted;
  converted.reserve(messages.size());
  for (const auto& message : messages) {
    cloud_transport::CloudMessageRole role = cloud_transport::CloudMessageRole::user;
    if (message.role == LocalChatRole::system) {
      role = cloud_transport::CloudMessageRole::system;
    } else if (message.role == LocalChatRole::assistant) {
      role = cloud_transport::CloudMessageRole::assistant;
    }
    converted.push_back({role, message.content});
  }
  return converted;
}

std::vector<cloud_transport::CloudImage> provider_images(
    std::vector<inference::contracts::LocalVisionInput> images) {
  std::vector<cloud_transport::CloudImage> converted;
  converted.reserve(images.size());
  for (auto& image : images) {
    converted.push_back({std::move(image.media_type), std::move(image.bytes)});
  }
  return converted;
}

ChatTurnError cloud_credential_error(credentials::CredentialError error, std::string_view stage,
                                     std::string_view turn_id) {
  const bool missing = error == credentials::CredentialError::NotConfigured;
  return ChatTurnError::make(
      missing ? "turn_cloud_not_configured" : "turn_cloud_credential_unavailable", stage, turn_id,
      credentials::credential_error_message(error));
}

ChatTurnError cloud_transport_error(const cloud_transport::CloudTransportError& error,
                                    std::string_view failed_code, std::string_view stage,
                                    std::string_view turn_id) {
  if (error.kind() != cloud_transport::CloudTransportErrorKind::AirGapActive) {
    return ChatTurnError::make(failed_code, stage, turn_id, error.message());
  }
  ChatTurnError blocked = ChatTurnError::make("turn_air_gap_blocked", stage, turn_id,
                                              error.message());
  blocked.user_action_required = true;
  blocked.remediation = ChatTurnRemediation{ChatTurnRemediationAction::disable_air_gap};
  return blocked;
}

}  // namespace vask::turns::pipeline
