#include "turns/pipeline/cloud_call_errors.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vask::turns::pipeline {
namespace {

using cloud_transport::CloudMessageRole;
using cloud_transport::CloudTransportError;
using cloud_transport::CloudTransportErrorKind;
using inference::contracts::LocalChatRole;

TEST(CloudCallErrorsTest, ProviderMessagesKeepEachRoleAndText) {
  const std::vector<cloud_transport::CloudMessage> converted = provider_messages(
      {{LocalChatRole::system, "rules"}, {LocalChatRole::user, "ask"},
       {LocalChatRole::assistant, "reply"}});
  ASSERT_EQ(converted.size(), 3U);
  EXPECT_EQ(converted[0].role, CloudMessageRole::system);
  EXPECT_EQ(converted[1].role, CloudMessageRole::user);
  EXPECT_EQ(converted[2].role, CloudMessageRole::assistant);
  EXPECT_EQ(converted[2].content, "reply");
}

TEST(CloudCallErrorsTest, AMissingKeyIsNotConfiguredAndAnyOtherVaultFailureUnavailable) {
  const ChatTurnError missing =
      cloud_credential_error(credentials::CredentialError::NotConfigured, "cloud", "turn-1");
  EXPECT_EQ(missing.code, "turn_cloud_not_configured");
  EXPECT_EQ(missing.stage, "cloud");
  EXPECT_EQ(missing.diagnostic,
            credentials::credential_error_message(credentials::CredentialError::NotConfigured));
  for (const auto failure : {credentials::CredentialError::ReadFailed,
                             credentials::CredentialError::BackendUnavailable,
                             credentials::CredentialError::InvalidApiKey}) {
    const ChatTurnError error = cloud_credential_error(failure, "tool_proposal", "turn-1");
    EXPECT_EQ(error.code, "turn_cloud_credential_unavailable");
    EXPECT_EQ(error.stage, "tool_proposal");
  }
}

TEST(CloudCallErrorsTest, AirGapIsBlockedAndAnyOtherFailureTakesTheCallersCode) {
  const ChatTurnError blocked =
      cloud_transport_error(CloudTransportError(CloudTransportErrorKind::AirGapActive),
                            "turn_cloud_tool_proposal_failed", "tool_proposal", "turn-1");
  EXPECT_EQ(blocked.code, "turn_air_gap_blocked");
  EXPECT_EQ(blocked.stage, "tool_proposal");
  EXPECT_TRUE(blocked.user_action_required);
  ASSERT_TRUE(blocked.remediation.has_value());
  EXPECT_EQ(blocked.remediation->action, ChatTurnRemediationAction::disable_air_gap);

  const CloudTransportError unreadable(CloudTransportErrorKind::ResponseUnreadable);
  const ChatTurnError failed = cloud_transport_error(unreadable, "turn_cloud_tool_proposal_failed",
                                                     "tool_proposal", "turn-1");
  EXPECT_EQ(failed.code, "turn_cloud_tool_proposal_failed");
  EXPECT_EQ(failed.stage, "tool_proposal");
  EXPECT_EQ(failed.diagnostic, unreadable.message());
  EXPECT_FALSE(failed.remediation.has_value());
}

}  // namespace
}  // namespace vask::turns::pipeline
