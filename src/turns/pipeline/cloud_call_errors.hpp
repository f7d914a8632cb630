// What every cloud model call of a turn shares: its messages and images in the provider's form
// and the turn errors its credential and transport failures become, at the caller's stage.
#pragma once

#include <string_view>
#include <vector>

#include "cloud_transport/cloud_transport_error.hpp"
#include "cloud_transport/completion_request.hpp"
#include "credentials/credential_error.hpp"
#include "inference/contracts/completion_request.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::pipeline {

// The chat messages with their roles as the provider names them.
std::vector<cloud_transport::CloudMessage> provider_messages(
    const std::vector<inference::contracts::LocalChatMessage>& messages);

// The turn's verified images as the provider takes them, in order; their bytes move.
std::vector<cloud_transport::CloudImage> provider_images(
    std::vector<inference::contracts::LocalVisionInput> images);

// A provider-key failure: "turn_cloud_not_configured" when no key is stored, else
// "turn_cloud_credential_unavailable"; the credential error's text.
ChatTurnError cloud_credential_error(credentials::CredentialError error, std::string_view stage,
                                     std::string_view turn_id);

// A failed completion: "turn_air_gap_blocked" (user action, remediation "disable_air_gap") when
// air-gap mode refused it, else `failed_code`; the transport error's text.
ChatTurnError cloud_transport_error(const cloud_transport::CloudTransportError& error,
                                    std::string_view failed_code, std::string_view stage,
                                    std::string_view turn_id);

}  // namespace vask::turns::pipeline
