#include "cloud_transport/internal/provider_text.hpp"

#include <gtest/gtest.h>

#include "cloud_transport/cloud_transport_error.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::cloud_transport {
namespace {

using provider_catalog::ProviderProtocol;

constexpr std::string_view kKey = "sk-test-0123456789abcdef";

TEST(ProviderTextTest, SanitisingCollapsesWhiteSpaceAndCutsAtCharacters) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"  two \n\n\t words  ", "two words"},
      {"a\u00a0b\u2028c\u3000d", "a b c d"},
      {"keep\x01"
       "control",
       "keep\x01"
       "control"},
      {"", ""},
      {" \n ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_provider_text(c.input), c.expected) << c.input;

  const std::string long_text(500, 'x');
  EXPECT_EQ(sanitize_provider_text(long_text), std::string(320, 'x'));
  std::string accents;
  for (int i = 0; i < 400; ++i) accents += "é";
  const std::string cut = sanitize_provider_text(accents);
  EXPECT_EQ(foundation::count_scalar_values(cut), 320u);
  EXPECT_TRUE(foundation::is_valid_utf8(cut));
}

TEST(ProviderTextTest, RedactionReplacesEveryOccurrenceOfTheKey) {
  const std::string text = "bad key " + std::string(kKey) + " and again" + std::string(kKey);
  EXPECT_EQ(redact_and_sanitize_provider_text(text, kKey),
            "bad key [redacted] and again[redacted]");
  EXPECT_EQ(redact_and_sanitize_provider_text(" a  b ", ""), "a b");
}

TEST(ProviderTextTest, SafeDetailReadsEachShapesErrorMembers) {
  const std::string key(kKey);
  struct Case {
    ProviderProtocol protocol;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {ProviderProtocol::open_ai_chat_completions, "not json", "request rejected"},
      {ProviderProtocol::open_ai_chat_completions, "", "request rejected"},
      {ProviderProtocol::open_ai_chat_completions,
       R"({"error":{"code":"invalid_api_key","message":"Incorrect key"}})",
       "invalid_api_key: Incorrect key"},
      {ProviderProtocol::open_ai_chat_completions,
       R"({"error":{"code":401,"type":"auth","message":"Incorrect key"}})", "Incorrect key"},
      {ProviderProtocol::open_ai_chat_completions, R"({"error":{"type":"auth"}})", "auth"},
      {ProviderProtocol::anthropic_messages,
       R"({"error":{"type":"authentication_error","message":"   "}})", "authentication_error"},
      {ProviderProtocol::google_generate_content,
       R"({"error":{"status":"PERMISSION_DENIED","message":"key )" + key + R"( is bad"}})",
       "PERMISSION_DENIED: key [redacted] is bad"},
      {ProviderProtocol::google_generate_content, R"({"error":{"code":"x"}})", "request rejected"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_provider_error_detail(c.protocol, c.body, kKey), c.expected) << c.body;
  }
  const std::string long_message = R"({"error":{"message":")" + std::string(500, 'm') + "\"}}";
  EXPECT_EQ(
      safe_provider_error_detail(ProviderProtocol::anthropic_messages, long_message, kKey).size(),
      320u);
}

TEST(CloudTransportErrorTest, MessagesAreFixed) {
  EXPECT_EQ(CloudTransportError::provider_rejected(401, "request rejected").message(),
            "provider returned HTTP 401: request rejected");
  EXPECT_EQ(
      CloudTransportError::catalog(provider_catalog::ProviderCatalogError::UnknownModel).message(),
      "model identifier is not available for this provider");
  EXPECT_EQ(CloudTransportError(CloudTransportErrorKind::AirGapActive).message(),
            "Air-Gap Mode blocked the cloud provider transport");
}

}  // namespace
}  // namespace vask::cloud_transport
