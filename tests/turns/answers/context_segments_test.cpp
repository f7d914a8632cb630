#include "turns/answers/context_segments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"

namespace vask::turns::answers {
namespace {

TEST(ContextSegments, StructuredTextHeaderJoinsTheColumns) {
  const std::vector<std::string> columns = {"Owner", "Action"};
  const routing::ContextSegment built = structured_text_response_context(columns, 3);
  EXPECT_EQ(built.segment_id, "response-format:structured-text");
  EXPECT_EQ(built.content,
            R"({"format":"markdown_table","columns":["Owner","Action"],)"
            R"("markdownHeader":"| Owner | Action |","summaryBulletCount":3,)"
            R"("summaryBulletPrefix":"- "})");
  EXPECT_EQ(built.content_digest, foundation::sha256_hex(built.content));
  EXPECT_NE(structured_text_response_context({}, 0).content.find(R"("markdownHeader":"|  |")"),
            std::string::npos);
}

TEST(ContextSegments, TrustedFactsAndEmailDraft) {
  EXPECT_FALSE(trusted_fact_context_segment({}));
  EXPECT_EQ(email_draft_response_context().content,
            "The trusted local intent classifier identified the current request as email "
            "drafting.");
  const ChatTurnError error = trusted_fact_error({}, "turn-5");
  EXPECT_EQ(error.code, "turn_trusted_fact_invalid");
  EXPECT_EQ(error.stage, "trusted_fact_persistence");
  EXPECT_EQ(error.diagnostic, routing::facts::TrustedFactError{}.message());
}

}  // namespace
}  // namespace vask::turns::answers
