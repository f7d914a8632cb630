#include "turns/tool_proposals/docx_arguments.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

const std::string kProse =
    "The quarterly results improved on every measure the board tracks this year.";

// The canonical request as compact JSON, or the error code; checks that a second pass agrees.
std::string normalized_docx(const Json& input, std::string_view request = "Write the memo") {
  const auto result = normalize_docx_model_arguments(input, request);
  if (!result) {
    std::string code(result.error().diagnostic_code());
    if (!result.error().capability_id.empty()) code += ":" + result.error().capability_id;
    return code;
  }
  const std::string once = foundation::write_compact_json(*result);
  const auto again = normalize_docx_model_arguments(*result, request);
  EXPECT_TRUE(again.has_value()) << once;
  if (again) {
    EXPECT_EQ(foundation::write_compact_json(*again), once);
  }
  return once;
}

std::string normalized_docx_text(std::string_view input, std::string_view request = "Write it") {
  return normalized_docx(*foundation::read_json(input), request);
}

TEST(DocxArgumentsTest, ShapesGiveCanonicalRequestsOrCodes) {
  const std::string prose_json = foundation::write_compact_json(Json(kProse));
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"\"  " + kProse + "  \"",
       R"j({"contentMarkdown":)j" + prose_json + R"j(,"openAfterCreate":false})j"},
      {R"j("   ")j", "invalid_arguments"},
      {"7", "invalid_arguments"},
      {R"j([{"heading":"Intro","paragraphs":["a"]}])j",
       R"j({"sections":[{"heading":"Intro","paragraphs":["a"]}],"openAfterCreate":false})j"},
      {"{}", R"j({"openAfterCreate":false})j"},
      {R"j({"document":"docx"})j", R"j({"openAfterCreate":false})j"},
      // A whole document under a lone wrapper is kept as the document.
      {R"j({"report":)j" + prose_json + "}",
       R"j({"contentMarkdown":)j" + prose_json + R"j(,"openAfterCreate":false})j"},
      {R"j({"report":{"title":"T","markdown":"  # M\nbody  "}})j",
       R"j({"title":"T","contentMarkdown":"# M\nbody","openAfterCreate":false})j"},
      {R"j({"title":"T","name":"N","content":"c"})j",
       R"j({"title":"T","contentMarkdown":"c","openAfterCreate":false,"name":"N"})j"},
      {R"j({"sections":{"Intro":"Hello","Risks":["r1","r2"]}})j",
       R"j({"sections":[{"heading":"Intro","paragraphs":["Hello"]},{"heading":"Risks",)j"
       R"j("paragraphs":["r1","r2"]}],"openAfterCreate":false})j"},
      {R"j({"sections":[{"Alpha":"a","Beta":"b"}]})j",
       R"j({"sections":[{"heading":"Alpha","paragraphs":["a"]},{"heading":"Beta",)j"
       R"j("paragraphs":["b"]}],"openAfterCreate":false})j"},
      {R"j({"sections":[{"title":"H","level":4,"points":["p"]}]})j",
       R"j({"sections":[{"heading":"H","bullets":["p"]}],"openAfterCreate":false})j"},
      {R"j({"sections":[{"heading":"H","table":{"headers":["a"],"rows":[]}},)j"
       R"j({"heading":"G","table":"x","callout":"c"}]})j",
       R"j({"sections":[{"heading":"H"},{"heading":"G","callout":"c"}],)j"
       R"j("openAfterCreate":false})j"},
      {R"j({"sections":[{"heading":"H","matrix":{"columns":["a","b"],)j"
       R"j("data":{"x":[1,true]}},"newPage":true}]})j",
       R"j({"sections":[{"heading":"H","table":{"headers":["a","b"],"rows":[["x","1","true"]]},)j"
       R"j("pageBreakBefore":true}],"openAfterCreate":false})j"},
      {R"j({"sections":[{"heading":"H","paragraphs":["p"]}],"markdown":"ignored"})j",
       R"j({"sections":[{"heading":"H","paragraphs":["p"]}],"openAfterCreate":false})j"},
      {R"j({"sections":[{"level":9}]})j", "invalid_arguments"},
      {R"j({"outputFilename":"Board Memo.DOCX","pages":3,"openAfterCreate":"yes",)j"
       R"j("text":"t"})j",
       R"j({"contentMarkdown":"t","outputFilename":"Board Memo.DOCX","pageCount":3,)j"
       R"j("openAfterCreate":false})j"},
      {R"j({"outputFilename":"reports/memo.docx","pageCount":13,"text":"t"})j",
       R"j({"contentMarkdown":"t","openAfterCreate":false})j"},
      {R"j({"filename":"memo.pdf","pageCount":2.0,"text":"t"})j",
       R"j({"contentMarkdown":"t","openAfterCreate":false})j"},
      {R"j({"filename":".docx","pages":"3","text":"t"})j",
       R"j({"contentMarkdown":"t","openAfterCreate":false})j"},
      {R"j({"capabilityId":"files.read","arguments":{"text":"t"}})j",
       "capability_not_accepted:files.read"},
      {R"j({"arguments":{"text":"t"}})j", R"j({"contentMarkdown":"t","openAfterCreate":false})j"},
      {R"j({"outputFilename":"a.docx","style":"formal"})j", "invalid_arguments"},
      // The last resort renders the document's own members, never the request's settings.
      {R"j({"Summary":)j" + prose_json + R"j(,"outputFilename":"a.docx","sourceLinks":[]})j",
       R"j({"contentMarkdown":"## Summary\n\n)j" + kProse +
           R"j(","outputFilename":"a.docx","openAfterCreate":false,"sourceLinks":[],)j"
           R"j("Summary":)j" +
           prose_json + "}"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized_docx_text(c.input), c.expected) << c.input;
}

TEST(DocxArgumentsTest, LimitsOnSectionsAndTexts) {
  Json paragraphs = Json::array();
  for (int i = 0; i < 70; ++i) paragraphs.push_back("p" + std::to_string(i));
  Json sections = Json::array();
  for (int i = 0; i < 50; ++i)
    sections.push_back(Json{{"heading", "h"}, {"paragraphs", paragraphs}});
  const Json result = *foundation::read_json(normalized_docx(Json{{"sections", sections}}));
  EXPECT_EQ(result["sections"].size(), 48u);
  EXPECT_EQ(result["sections"][0]["paragraphs"].size(), 64u);
}

TEST(DocxArgumentsTest, TheRequestSetsFileNameAndExactPageCount) {
  struct Case {
    const char* request;
    const char* expected;
  };
  const Case cases[] = {
      {"make it exactly 3 pages",
       R"j({"contentMarkdown":"t","pageCount":3,"openAfterCreate":false})j"},
      {"exactly 2 pages or exactly 3 pages", R"j({"contentMarkdown":"t","pageCount":5,)j"
                                             R"j("openAfterCreate":false})j"},
      {"make it 3 pages", R"j({"contentMarkdown":"t","pageCount":5,"openAfterCreate":false})j"},
      {"exactly a 2-page memo",
       R"j({"contentMarkdown":"t","pageCount":2,"openAfterCreate":false})j"},
      {"save as brief.docx", R"j({"contentMarkdown":"t","outputFilename":"brief.docx",)j"
                             R"j("pageCount":5,"openAfterCreate":false})j"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalized_docx_text(R"j({"text":"t","pages":5})j", c.request), c.expected)
        << c.request;
  }
}

TEST(DocxArgumentsTest, SourceBackedDocumentsAreRepairedInPlace) {
  struct Case {
    const char* input;
    const char* expected_document;
  };
  const Case cases[] = {
      {R"j({"sourceBackedDocument":{"title":"T","heading":"H","paragraphs":["p"],)j"
       R"j("blocks":[{"heading":"H"}]}})j",
       R"j({"title":"T","blocks":[{"heading":"H","paragraphs":["p"]}]})j"},
      {R"j({"sourceBackedDocument":{"heading":"H","paragraphs":["p"],)j"
       R"j("blocks":[{"heading":"Other"}]}})j",
       R"j({"heading":"H","paragraphs":["p"],"blocks":[{"heading":"Other"}]})j"},
      {R"j({"sourceBackedDocument":{"blocks":[],"asOfStatement":"As of May",)j"
       R"j("evidenceSection":{"heading":"Sources"}}})j",
       R"j({"blocks":[],"evidenceSection":{"heading":"Sources","asOfStatement":"As of May"}})j"},
  };
  for (const Case& c : cases) {
    const Json result = *foundation::read_json(normalized_docx_text(c.input));
    EXPECT_EQ(foundation::write_compact_json(result["sourceBackedDocument"]), c.expected_document)
        << c.input;
  }
}

TEST(DocxArgumentsTest, AMisplacedEvidenceSectionBecomesABlock) {
  const auto with_blocks = [](int count) {
    Json blocks = Json::array();
    for (int i = 0; i < count; ++i) blocks.push_back(Json{{"heading", "b" + std::to_string(i)}});
    return Json{{"heading", "Evidence"},
                {"headingLevel", 2},
                {"paragraphs", {"p"}},
                {"claimKeys", {"k"}},
                {"sourceBackedDocument", {{"citedEvidenceIds", {"e1"}}, {"blocks", blocks}}}};
  };
  const Json three = *foundation::read_json(normalized_docx(with_blocks(3)));
  const Json& blocks = three["sourceBackedDocument"]["blocks"];
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(foundation::write_compact_json(blocks[3]),
            R"j({"claimKeys":["k"],"heading":"Evidence","headingLevel":2,"paragraphs":["p"],)j"
            R"j("bullets":[],"citedEvidenceIds":["e1"]})j");
  EXPECT_EQ(blocks[0]["citedEvidenceIds"], Json::array({"e1"}));
  EXPECT_FALSE(three.contains("heading"));

  const Json twelve = *foundation::read_json(normalized_docx(with_blocks(12)));
  EXPECT_EQ(twelve["sourceBackedDocument"]["blocks"].size(), 12u);
  EXPECT_EQ(twelve["heading"], "Evidence");
}

TEST(DocxArgumentsTest, DocumentContentNeedsFortyCharactersOfProse) {
  EXPECT_FALSE(looks_like_document_content("# Heading\n|---|---|"));
  EXPECT_FALSE(looks_like_document_content(std::string(39, 'a')));
  EXPECT_TRUE(looks_like_document_content(std::string(20, 'a') + "\r\n" + std::string(20, 'b')));
  EXPECT_FALSE(looks_like_document_content("docx"));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
