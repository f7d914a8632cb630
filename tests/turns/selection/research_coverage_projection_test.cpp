#include "turns/selection/research_coverage_projection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

Json entry(Json evidence_ids, Json origins) {
  return Json{{"propositionId", "p1"},
              {"required", true},
              {"evidenceIds", std::move(evidence_ids)},
              {"independentOrigins", std::move(origins)},
              {"minimumEvidenceRecords", 1},
              {"minimumIndependentDomains", 1},
              {"freshnessMet", true}};
}

const EvidenceRecordsById kRecords = {
    {"e1", Json{{"canonicalOrigin", "https://news.example.com/a"}}},
    {"e2", Json{{"canonicalOrigin", "https://www.bbc.co.uk/b"}}},
    {"e3", Json::object()},
    {"bad", Json{{"canonicalOrigin", "ftp://example.com/x"}}},
};

Json project_one(const Json& coverage_entry, const AdmittedEvidenceIds& admitted) {
  const std::vector<Json> coverage = {coverage_entry};
  auto projected = project_proposition_coverage(coverage, admitted, kRecords);
  EXPECT_TRUE(projected.has_value());
  return projected ? projected->at(0) : Json();
}

TEST(NormalizedResearchDomain, RegistrableDomainOfWebUrls) {
  struct Case {
    std::string url;
    std::optional<std::string> domain;
  };
  const std::vector<Case> cases = {
      {"https://News.Example.COM./x", "example.com"},
      {"http://a.b.bbc.co.uk/", "bbc.co.uk"},
      {"https://example.com", "example.com"},
      {"http://localhost:8080/", "localhost"},
      {"http://127.0.0.1/", "127.0.0.1"},
      {"ftp://example.com/", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalized_research_domain(c.url), c.domain) << c.url;
}

TEST(ProjectPropositionCoverage, RestatesEntriesOverAdmittedEvidence) {
  const Json projected = project_one(
      entry(Json::array({"e2", 5, "e9", "e1", "e3"}),
            Json::array({"https://www.bbc.co.uk", "https://example.com",
                         "https://news.example.com", "https://unsupported.org"})),
      {"e1", "e2", "e3"});
  EXPECT_EQ(foundation::write_compact_json(projected),
            R"({"propositionId":"p1","required":true,"evidenceIds":["e2","e1","e3"],)"
            R"("independentOrigins":["https://www.bbc.co.uk","https://news.example.com"],)"
            R"("minimumIndependentDomains":1,"minimumEvidenceRecords":1,"freshnessMet":true,)"
            R"("covered":true})");
}

TEST(ProjectPropositionCoverage, DefaultsAndTheDistinctEvidenceCount) {
  Json lenient = entry(Json::array({"e1"}), Json::array({"https://example.com"}));
  lenient["minimumEvidenceRecords"] = -1;
  lenient["minimumIndependentDomains"] = 2.0;
  lenient["required"] = "no";
  const Json defaults = project_one(lenient, {"e1"});
  EXPECT_EQ(defaults["minimumEvidenceRecords"], 1);
  EXPECT_EQ(defaults["minimumIndependentDomains"], 1);
  EXPECT_EQ(defaults["required"], true);
  EXPECT_EQ(defaults["covered"], true);

  Json twice = entry(Json::array({"e1", "e1"}), Json::array({"https://example.com"}));
  twice["minimumEvidenceRecords"] = 2;
  const Json duplicated = project_one(twice, {"e1"});
  EXPECT_EQ(duplicated["evidenceIds"].size(), 2u);
  EXPECT_EQ(duplicated["covered"], false);  // one record listed twice is one record

  Json stale = entry(Json::array({"e1"}), Json::array({"https://example.com"}));
  stale["freshnessMet"] = "true";
  EXPECT_EQ(project_one(stale, {"e1"})["covered"], false);
  EXPECT_EQ(project_one(stale, {"e1"})["freshnessMet"], false);

  Json nothing_needed = entry(Json::array(), Json::array());
  nothing_needed["minimumEvidenceRecords"] = 0;
  nothing_needed["minimumIndependentDomains"] = 0;
  EXPECT_EQ(project_one(nothing_needed, {})["covered"], true);
}

TEST(ProjectPropositionCoverage, UnprojectableInputFailsTheWholeList) {
  const AdmittedEvidenceIds admitted = {"e1", "bad"};
  const std::vector<Json> cases = {
      Json{{"evidenceIds", Json::array()}, {"independentOrigins", Json::array()}},
      Json{{"propositionId", "p"}, {"independentOrigins", Json::array()}},
      entry(Json::array(), Json::array({"https://example.com", 3})),
      entry(Json::array({"bad"}), Json::array()),
  };
  for (const Json& broken : cases) {
    const std::vector<Json> coverage = {entry(Json::array({"e1"}), Json::array()), broken};
    EXPECT_FALSE(project_proposition_coverage(coverage, admitted, kRecords)) << broken.dump();
  }
  EXPECT_EQ(project_proposition_coverage({}, admitted, kRecords)->size(), 0u);
}

TEST(ProjectionCitationEvidenceIds, EveryCitationNeedsATextId) {
  const std::vector<Json> good = {Json{{"evidenceId", "e1"}}, Json{{"evidenceId", "e1"}}};
  EXPECT_EQ(projection_citation_evidence_ids(good).value(), (std::vector<std::string>{"e1", "e1"}));
  for (const Json& bad : {Json{{"evidenceId", ""}}, Json{{"evidenceId", 4}}, Json::object()}) {
    const std::vector<Json> citations = {Json{{"evidenceId", "e1"}}, bad};
    EXPECT_EQ(projection_citation_evidence_ids(citations).error(),
              "the research projection has an invalid evidence identity");
  }
}

}  // namespace
}  // namespace vask::turns::selection
