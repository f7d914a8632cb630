#include "turns/answers/failure_explanation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

Json retrieval(std::vector<Json> sources) {
  return {{"capabilityId", "web.public.retrieve"}, {"result", {{"sources", std::move(sources)}}}};
}

Json page(const char* url, const char* title) {
  return {{"canonicalUrl", url}, {"title", title}, {"text", "page text"}};
}

AutonomousFinalModelOutput answer_of(std::string text,
                                     std::vector<FailureExplanationFindingV1> findings = {},
                                     AutonomousFinalEvidenceDisposition disposition =
                                         AutonomousFinalEvidenceDisposition::limited) {
  AutonomousFinalModelOutput answer;
  answer.final_response = std::move(text);
  answer.evidence_disposition = disposition;
  if (!findings.empty()) answer.salvaged_findings = std::move(findings);
  return answer;
}

TEST(FailureExplanation, VerifiedSourcesAreDistinctHttpSourcesInUrlOrder) {
  const std::vector<Json> results = {
      retrieval({page("https://b.example/", "B first"), page("ftp://x.example/", "ftp"),
                 page("https://c.example/", "   ")}),
      Json{{"capabilityId", "web.public.research"},
           {"result",
            {{"citations",
              {Json{{"canonicalUrl", "https://b.example/"}, {"title", "B again"}},
               Json{{"canonicalUrl", "https://a.example/"}, {"title", "A"}, {"snippet", 3}}}}}}},
      Json{{"capabilityId", "files.read"}, {"result", {{"sources", {page("https://d/", "D")}}}}}};
  EXPECT_EQ(foundation::write_compact_json(verified_failure_explanation_sources(results)),
            R"([{"title":"A","canonicalUrl":"https://a.example/","excerpt":""},)"
            R"({"title":"B first","canonicalUrl":"https://b.example/","excerpt":"page text"}])");
}

TEST(FailureExplanation, ContractSchemaFollowsTheNumberOfSources) {
  const ChatTurnError failure = ChatTurnError::make("turn_tool_failed", "execution", "t", "m");
  const auto contract_for = [&](std::vector<Json> results) {
    return require_failure_explanation_contract("Book a table", results, {}, {},
                                                AutonomousFailureOrigin::step_limit, failure);
  };
  const Json none = contract_for({});
  EXPECT_FALSE(none["outputSchema"]["properties"].contains("salvagedFindings"));
  EXPECT_EQ(none["failure"]["origin"], "step_limit");
  EXPECT_EQ(none["failure"]["stableCode"], "turn_tool_failed");
  EXPECT_EQ(none["instructions"].size(), 5u);
  const Json three = contract_for({retrieval({page("https://a/", "A"), page("https://b/", "B"),
                                              page("https://c/", "C")})});
  const Json& findings = three["outputSchema"]["properties"]["salvagedFindings"];
  EXPECT_EQ(findings["maxItems"], 3);
  EXPECT_EQ(findings["items"]["properties"]["sourceUrl"]["enum"],
            Json::array({"https://a/", "https://b/", "https://c/"}));
  EXPECT_EQ(three["outputSchema"]["properties"]["evidenceDisposition"],
            (Json{{"const", "limited"}}));
}

TEST(FailureExplanation, WithoutSourcesAnyWebLinkIsRefused) {
  const std::vector<Json> no_sources;
  EXPECT_EQ(render_failure_explanation_response(answer_of("The export failed."), no_sources),
            "The export failed.");
  // Every form that the page's Markdown renders as a web link, in any case of its scheme.
  for (const char* text : {
           "See [this](https://x.example/).",
           "See https://x.example/.",
           "See <https://x.example/>.",
           "See <HTTPS://x.example/>.",
           "See <Https://x.example/>.",
           "See <https:x.example>.",
           "See [this](HTTPS:x.example).",
           "See [this][1].\n\n[1]: HTTPS://x.example/",
           "See [1].\n\n> [1]:\n>   <https&#58;//x.example/a b> \"title\"",
           "See [this](&#104;ttps://x.example/).",
           "See [this](https&colon;//x.example/).",
           "See [this](https&#x3A;//x.example/).",
           "See [this](https\\://x.example/).",
           "See [a note with [this](https://x.example/)] here.",
       }) {
    EXPECT_EQ(render_failure_explanation_response(answer_of(text), no_sources).error(),
              "the failure explanation contains an unverified source link")
        << text;
  }
  // A definition the check cannot read is refused rather than let through.
  EXPECT_EQ(render_failure_explanation_response(answer_of("[1]: <https://x.example/\n"),
                                                no_sources)
                .error(),
            "the research final response contains an invalid Markdown link");
  for (const char* text : {"See [the notes](./notes.md) or [mail](mailto:a@b.example).",
                           "See [this](&amp;https://x.example/) or `<https://x.example>`."}) {
    EXPECT_TRUE(render_failure_explanation_response(answer_of(text), no_sources)) << text;
  }
  EXPECT_EQ(render_failure_explanation_response(
                answer_of("x", {{"claim", "https://x.example/"}}), no_sources)
                .error(),
            "the failure explanation supplied a finding without verified authority");
}

TEST(FailureExplanation, FindingsRenderWithTheSourceTitleEscaped) {
  const std::vector<Json> results = {
      retrieval({page("https://a.example/", "a[b]"), page("https://b.example/", "B")})};
  const auto rendered = render_failure_explanation_response(
      answer_of("The booking could not be made; see [A](https://a.example/).",
                {{"Tables open at six.", "https://a.example/"}}),
      results);
  ASSERT_TRUE(rendered) << rendered.error();
  EXPECT_EQ(*rendered,
            "Tables open at six. [a\\[b\\]](<https://a.example/>)\n\n"
            "The booking could not be made; see [A](https://a.example/).");

  struct Case {
    AutonomousFinalModelOutput answer;
    std::string_view error;
  };
  const Case refusals[] = {
      {answer_of("x", {{"f", "https://a.example/"}}, AutonomousFinalEvidenceDisposition::complete),
       "the failure explanation evidence disposition is invalid"},
      {answer_of("x"), "the failure explanation omitted its verified findings"},
      {answer_of("x", {{"f", "https://other.example/"}}),
       "the failure explanation finding references an unverified source"},
      {answer_of("x", {{"f ", "https://a.example/"}}),
       "the failure explanation finding violates its structural bounds"},
      {answer_of("x", {{"f", "https://a.example/"}, {"g", "https://a.example/"}}),
       "the failure explanation finding violates its structural bounds"},
      {answer_of("see https://b.example/", {{"f", "https://a.example/"}}),
       "the failure explanation contains an unverified source link"},
  };
  for (const Case& c : refusals) {
    EXPECT_EQ(render_failure_explanation_response(c.answer, results).error(), c.error);
  }
  EXPECT_TRUE(render_failure_explanation_response(
      answer_of("x", {{"line one\nline two", "https://a.example/"}}), results));
}

}  // namespace
}  // namespace vask::turns::answers
