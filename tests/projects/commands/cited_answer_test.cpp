#include "projects/commands/cited_answer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"

namespace vask::projects::commands {
namespace {

ProjectDocumentCitation passage(const std::string& id, const std::string& excerpt) {
  return ProjectDocumentCitation{id,        "project_chunk_" + id, "project_document_a", "a.txt",
                                 3,         "Fees",                excerpt,
                                 foundation::sha256_hex(excerpt), "[a.txt, Page 3]"};
}

RawAnswer answer_of(const std::string& text) {
  auto parsed = parse_raw_answer(text);
  EXPECT_TRUE(parsed) << text << ": " << parsed.error().message;
  return parsed.value_or(RawAnswer{});
}

TEST(CitedAnswerReading, AnswersAreFoundInsideAndUnderWrappers) {
  struct Case {
    const char* text;
    std::size_t claims;  // 0: no answer
  };
  const std::vector<Case> cases = {
      {R"({"claims":[{"text":"A","citationIds":["S1"]}]})", 1},
      {R"(Here it is: {"claims":[{"claim":"A","sources":["S1"]}]} hope that helps)", 0},
      {R"(Sure {"claims":[{"claim":"A","source_ids":["S1"]},["B",["S2"]]]} done)", 2},
      {R"({"answer":{"answerClaims":[{"statement":"A","citations":["S1"]}]}})", 1},
      {R"({"claims":[{"text":"A","citationIds":["S1"]}],"note":"x"})", 1},
      {R"({"claims":[{"text":"A","claim":"B","citationIds":["S1"]}]})", 0},
      {"no braces at all", 0},
  };
  for (const Case& c : cases) {
    auto parsed = parse_raw_answer(c.text);
    EXPECT_EQ(parsed.has_value(), c.claims > 0) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->claims.size(), c.claims) << c.text;
    }
  }
}

TEST(CitedAnswerChecks, ClaimsAreBoundToTheOfferedPassages) {
  const std::vector<ProjectDocumentCitation> offered = {passage("S1", "Fee 1"),
                                                        passage("S2", "Fee 1")};
  auto claims = validate_claims(
      answer_of(R"({"claims":[{"text":"  The fee.  ","citationIds":["S2","S1","S2"]}]})"),
      offered);
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)[0].text, "The fee.");
  ASSERT_EQ((*claims)[0].citations.size(), 2u);
  EXPECT_EQ((*claims)[0].citations[0].citation_id, "S2");
  // Identical excerpts count once.
  auto evidence = verify_document_citations(*claims);
  ASSERT_TRUE(evidence);
  EXPECT_EQ((*evidence)["observations"][0]["citationCount"], 1);
  EXPECT_EQ((*evidence)["observations"][0]["citationSetDigest"],
            foundation::sha256_hex("[\"" + foundation::sha256_hex("Fee 1") + "\"]"));

  const std::string long_text(1201, 'x');
  for (const std::string& refused :
       {std::string(R"({"claims":[{"text":"A","citationIds":["S9"]}]})"),
        std::string(R"({"claims":[{"text":"A","citationIds":["S1","S1","S1","S1","S1"]}]})"),
        std::string(R"({"claims":[{"text":"   ","citationIds":["S1"]}]})"),
        R"({"claims":[{"text":")" + long_text + R"(","citationIds":["S1"]}]})",
        std::string(R"({"claims":[]})")}) {
    auto checked = validate_claims(answer_of(refused), offered);
    ASSERT_FALSE(checked) << refused.substr(0, 60);
    EXPECT_EQ(checked.error().code, kProjectDocumentAnswerInvalid);
  }

  ProjectDocumentAnswerClaim tampered{"A", {passage("S1", "Fee 1")}};
  tampered.citations[0].excerpt = "Fee 2";
  EXPECT_FALSE(verify_document_citations({tampered}));
  tampered = {"A", {passage("S1", "Fee 1")}};
  tampered.citations[0].label = "[a.txt, Page 4]";
  EXPECT_FALSE(verify_document_citations({tampered}));
}

TEST(CitedAnswerPrompt, PassagesBecomeBlocksWithNumericLinesAsRows) {
  const auto messages =
      answer_messages(" Totals? ", {passage("S1", "Total revenue 1,204 (3.5%)\r\nA | 1 2\nYear 2024")});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].content.size(), 988u);
  EXPECT_EQ(messages[1].content,
            "Source passages:\nS1 | a.txt | Page 3 | Fees\n| Total revenue | 1,204 | (3.5%) |\n"
            "A | 1 2\nYear 2024\n\n\nQuestion:\n Totals? ");
  EXPECT_EQ(answer_schema({"S1", "S2"}),
            R"({"type":"object","additionalProperties":false,"required":["claims"],"properties":)"
            R"({"claims":{"type":"array","minItems":1,"maxItems":8,"items":{"type":"object",)"
            R"("additionalProperties":false,"required":["text","citationIds"],"properties":)"
            R"({"text":{"type":"string","minLength":1,"maxLength":1200},"citationIds":{"type":)"
            R"("array","minItems":1,"maxItems":4,"items":{"type":"string","enum":["S1","S2"]}}}}}}})");
}

}  // namespace
}  // namespace vask::projects::commands
