#include "data/provenance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vask::data::provenance {
namespace {

using foundation::Json;

TEST(ResponseModelProvenance, AttributionMustMatchTheEvidence) {
  const Json cloud_evidence = Json::parse(
      R"({"turnEvidence":{"contentModelReceipt":{"kind":"cloud","providerId":"acme","modelId":"acme-large","receipt":null}}})");
  const Json local_evidence = Json::parse(
      R"({"turnEvidence":{"contentModelReceipt":{"kind":"local","modelId":"gemma-4-e2b-it-qat-q4_0","receipt":null}}})");
  const Json native_evidence = Json::parse(
      R"({"turnEvidence":{"nativeReceipts":[{"status":"failed"},{"status":"success"}]}})");
  using Text = std::optional<std::string>;
  struct Case {
    SessionBinding session;
    Text provider, model;
    Json metadata;
    std::string refusal;  // empty: accepted
  };
  const Case cases[] = {
      {{"acme", "acme-large"}, "acme", "acme-large", cloud_evidence, ""},
      {{}, "acme", "acme-large", cloud_evidence, ""},
      {{}, {}, "gemma-4-e2b-it-qat-q4_0", local_evidence, ""},
      {{}, {}, "system.native_result", native_evidence, ""},
      {{},
       "acme",
       "system.native_result",
       native_evidence,
       "native response cannot claim a cloud provider"},
      {{},
       {},
       "system.runtime_status",
       Json::parse(R"({"turnEvidence":{}})"),
       "native response has no successful native execution receipt"},
      {{},
       "acme",
       "acme-small",
       cloud_evidence,
       "assistant model identifier does not match the completion receipt"},
      {{},
       "other",
       "acme-large",
       cloud_evidence,
       "assistant provider identifier does not match the completion receipt"},
      {{"acme", "acme-small"},
       "acme",
       "acme-large",
       cloud_evidence,
       "completion receipt kind does not match the committed response binding"},
      {{{}, "gemma-4-e2b-it-qat-q4_0"},
       "acme",
       "acme-large",
       cloud_evidence,
       "completion receipt kind does not match the committed response binding"},
      {{},
       "acme",
       "acme-large",
       Json::parse(R"({"turnEvidence":{}})"),
       "assistant model attribution has no content completion receipt"},
      {{}, "acme", "acme-large", Json::array(), "chat message metadata is not an object"},
  };
  for (const Case& c : cases) {
    auto projected = project_response_model_provenance(c.session, MessageRole::assistant,
                                                       c.provider, c.model, c.metadata);
    if (c.refusal.empty()) {
      ASSERT_TRUE(projected.has_value()) << projected.error().text();
      EXPECT_EQ((*projected)["responseModelProvenance"]["modelId"], *c.model);
    } else {
      ASSERT_FALSE(projected.has_value()) << c.refusal;
      EXPECT_EQ(projected.error(),
                NativeDataError::field("data_invalid_model_provenance", "chat_message",
                                       "metadata.responseModelProvenance", c.refusal));
    }
  }
  // Other roles, or no model, leave the metadata as it is.
  auto user = project_response_model_provenance({}, MessageRole::user, "acme", "x", cloud_evidence);
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(*user, cloud_evidence);
}

}  // namespace
}  // namespace vask::data::provenance
