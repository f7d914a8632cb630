#include "turns/answers/tool_result_projection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "foundation/json_writer.hpp"
#include "turns/answers/model_result_bound.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

// Projects an alignment as its id and title, with its cells' text only when content is asked for.
class AlignmentProjection final : public EvidenceProjections {
 public:
  std::optional<Json> compact_public_research_context(const Json&) const override {
    return std::nullopt;
  }
  std::optional<Json> comparison_alignment_projection(const Json& alignment, const Json&,
                                                      bool content) const override {
    Json citation = {{"alignmentId", alignment["alignmentId"]},
                     {"title", "t"},
                     {"contentIncluded", content},
                     {"cells", Json::array()}};
    if (content) citation["cells"].push_back(alignment["content"]);
    return citation;
  }
  std::optional<Json> memory_read_model_projection(const Json&) const override {
    return std::nullopt;
  }
};

Json project(std::string_view capability, const Json& result) {
  const AlignmentProjection projections;
  return project_tool_result_for_content_model_with_context(capability, result, projections);
}

Json citation(int id, std::size_t excerpt_bytes) {
  return {{"citationId", "c" + std::to_string(id)}, {"label", "Doc p.1"},
          {"excerpt", std::string(excerpt_bytes, 'e')}, {"extra", "dropped"}};
}

TEST(ToolResultProjection, CitationsStopAtTheFirstOneThatDoesNotFit) {
  struct Case {
    const char* name;
    Json citations;
    std::size_t projected;
  };
  const Case cases[] = {
      {"first one too large", {citation(1, 30000), citation(2, 10)}, 0},
      {"second one too large, third small", {citation(1, 10), citation(2, 30000), citation(3, 1)},
       1},
      {"not an array", "none", 0},
  };
  for (const Case& c : cases) {
    const Json view =
        project("document.project.query", {{"projectId", "p"}, {"citations", c.citations}});
    const std::size_t verified = c.citations.is_array() ? c.citations.size() : 0;
    EXPECT_EQ(view["verifiedCitationCount"], verified) << c.name;
    EXPECT_EQ(view["projectedCitationCount"], c.projected) << c.name;
    EXPECT_EQ(view["omittedCitationCount"], verified - c.projected) << c.name;
    EXPECT_EQ(view["instructions"].size(), 4u) << c.name;
    EXPECT_LE(view["evidenceBytes"].get<std::size_t>(), kEvidenceByteBudget) << c.name;
  }
  const Json view = project("document.project.query", {{"citations", {7}}});
  EXPECT_EQ(foundation::write_compact_json(view["citations"][0]),
            R"({"citationId":null,"label":null,"documentId":null,"displayName":null,)"
            R"("pageNumber":null,"heading":null,"excerpt":null,"contentSha256":null})");
}

Json alignment(int id, const char* change, std::size_t content_bytes) {
  return {{"alignmentId", "a" + std::to_string(id)},
          {"cells", {{{"changeKind", change}}}},
          {"content", std::string(content_bytes, 'c')}};
}

TEST(ToolResultProjection, ComparisonUpgradesCitationsOnlyWhileTheBudgetLasts) {
  const Json result = {
      {"alignments",
       {alignment(1, "modified", 20000), alignment(2, "unchanged", 10),
        alignment(3, "added", 100), Json{{"alignmentId", "a4"}, {"cells", {{{"changeKind", 3}}}}}}},
      {"matrix", {{{"row", 1}}}}};
  const Json view = project("document.project.compare_contract_clauses", result);
  EXPECT_EQ(view["verifiedAlignmentCount"], 4);
  EXPECT_EQ(view["changedAlignmentCount"], 2);
  EXPECT_EQ(view["projectedAlignmentCount"], 2);
  EXPECT_EQ(view["clauseCitations"][0]["contentIncluded"], true);
  EXPECT_EQ(view["clauseCitations"][1]["contentIncluded"], true);
  EXPECT_EQ(view["verifiedMatrixRowCount"], 1);
  EXPECT_EQ(view["projectedMatrixRowCount"], 0);

  // The first upgrade no longer fits; the second still does.
  const Json tight = {{"alignments", {alignment(1, "modified", 25000), alignment(2, "added", 50)}}};
  const Json upgraded = project("document.project.generate_vendor_comparison_matrix", tight);
  EXPECT_EQ(upgraded["clauseCitations"][0]["contentIncluded"], false);
  EXPECT_EQ(upgraded["clauseCitations"][1]["contentIncluded"], true);
}

TEST(ToolResultProjection, ReducedViewsAndUnavailableForms) {
  const Json research = project("web.public.research", {{"evidence", "x"}});
  EXPECT_EQ(research["failureCode"], "research_result_projection_unavailable");
  const Json memory = project("memory.internal.read", {{"recordCount", 3}, {"records", {1}}});
  EXPECT_EQ(foundation::write_compact_json(memory),
            R"({"projectionStatus":"unavailable","recordCount":3,"resultDigest":null})");
  const Json draft = project("apple.mail.draft", {{"verified", true}, {"body", "secret text"}});
  EXPECT_EQ(draft["verifiedDraft"],
            (Json{{"backend", nullptr}, {"verified", true}, {"binding", nullptr},
                  {"nativeIdentifierSha256", nullptr}}));
  const Json other = {{"anything", 1}};
  EXPECT_EQ(project("Apple.Mail.Draft", other), other);
}

TEST(ToolResultProjection, LargeUnlistedResultEntersAsItsHead) {
  // A section query answers up to three sections of 24,576 bytes each.
  const Json section = {{"sectionTitle", "Fees"}, {"content", std::string(24576, 's')}};
  const std::pair<const char*, Json> cases[] = {
      {"files.read", {{"content", std::string(2 * 1024 * 1024, 'f')}}},
      {"document.local.query_section", {{"matches", {section, section, section}}}},
  };
  for (const auto& [capability, result] : cases) {
    const Json view = project(capability, result);
    EXPECT_EQ(view["truncatedForModel"], true) << capability;
    EXPECT_EQ(view, bounded_model_result(result)) << capability;
    EXPECT_LE(foundation::write_compact_json(view).size(), kEvidenceByteBudget) << capability;
  }
}

}  // namespace
}  // namespace vask::turns::answers
