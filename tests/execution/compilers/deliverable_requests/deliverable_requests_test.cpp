#include "execution/compilers/deliverable_requests/deliverable_requests.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"

namespace vask::execution::compilers {
namespace {

foundation::Json parse_request_json(std::string_view text) { return *foundation::read_json(text); }

TEST(FinancialXlsxExportRequestTest, EmptyObjectTakesEveryDefault) {
  auto request = FinancialXlsxExportRequest::from_json_value(parse_request_json("{}"));
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(*request, FinancialXlsxExportRequest{});
}

TEST(FinancialXlsxExportRequestTest, ReadsOrRefusesByMemberKind) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {R"({"note":null})", true},
      {R"({"sheet_name":5,"title":[]})", true},
      {R"({"rows":null})", false},
      {R"({"openAfterCreate":"true"})", false},
      {R"({"sheetName":5})", false},
      {R"(["/root","Sheet"])", true},
      {R"([null,null,[],[],[],[],null,null,[],false,null])", true},
      {R"([null,null,[],[],[],[],null,null,[],false,null,1])", false},
      {R"("text")", false},
      {R"({"requestedOfficeStructure":{"headings":[],"formulas":[{"requestPhrase":{"value":"x"},
          "kind":"median","percentage":null}]}})", false},
      {R"({"requestedOfficeStructure":{"headings":[],"formulas":[{"requestPhrase":{"value":"x"},
          "kind":"total_of","percentage":null}]}})", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FinancialXlsxExportRequest::from_json_value(parse_request_json(c.json)).has_value(),
              c.ok)
        << c.json;
  }
  auto positional = FinancialXlsxExportRequest::from_json_value(
      parse_request_json(R"(["/root","Sheet"])"));
  EXPECT_EQ(positional->destinationRoot, "/root");
  EXPECT_EQ(positional->sheetName, "Sheet");
  EXPECT_FALSE(positional->openAfterCreate);
}

TEST(ExecutiveDocxExportRequestTest, ReadsOrRefusesByMemberKind) {
  struct Case {
    const char* json;
    bool ok;
  };
  const char* contract_ok =
      R"({"schemaVersion":1,"sourceEvidence":[],"citedEvidenceIds":[],"claimCitations":[],
          "requiredClaimKeys":[],"limitations":[],"timeSensitive":false})";
  const std::string with_contract = std::string(R"({"evidenceContract":)") + contract_ok + "}";
  const Case cases[] = {
      {"{}", true},
      {R"({"name":"x","heading":"y"})", true},
      {R"({"sourceLinks":null})", false},
      {R"({"sections":null})", false},
      {R"({"suppressDefaultTitle":null})", false},
      {R"({"openAfterCreate":null})", false},
      {R"({"evidenceContract":null,"title":null,"pageCount":null})", true},
      {R"({"pageCount":256})", false},
      {R"({"pageCount":-1})", false},
      {R"({"pageCount":3.0})", false},
      {R"({"pageCount":0})", true},
      {with_contract.c_str(), true},
      {R"({"evidenceContract":{"schemaVersion":1,"sourceEvidence":[],"citedEvidenceIds":[],
          "claimCitations":[],"requiredClaimKeys":[],"limitations":[]}})", false},
      {R"({"evidenceContract":{"schemaVersion":1,"sourceEvidence":[],"citedEvidenceIds":[],
          "claimCitations":[],"requiredClaimKeys":[],"limitations":[],"timeSensitive":true,
          "notes":[]}})", false},
      {R"({"evidenceContract":{"schemaVersion":70000,"sourceEvidence":[],"citedEvidenceIds":[],
          "claimCitations":[],"requiredClaimKeys":[],"limitations":[],"timeSensitive":true}})",
       false},
      {R"({"evidenceContract":{"schemaVersion":1,"sourceEvidence":[],"citedEvidenceIds":[],
          "claimCitations":[{"claimKey":"a","evidenceIds":[]},{"claimKey":"b"}],
          "requiredClaimKeys":[],"limitations":[],"timeSensitive":true}})", false},
      {R"({"sourceLinks":[{"sectionIndex":70000,"links":[]}]})", false},
      {R"([null,"Title",true])", true},
      {R"([null,null,false,[],null,null,null,false,null,[],null,1])", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExecutiveDocxExportRequest::from_json_value(parse_request_json(c.json)).has_value(),
              c.ok)
        << c.json;
  }
  auto positional =
      ExecutiveDocxExportRequest::from_json_value(parse_request_json(R"([null,"Title",true])"));
  EXPECT_EQ(positional->title, "Title");
  EXPECT_TRUE(positional->suppressDefaultTitle);
  EXPECT_FALSE(positional->destinationRoot.has_value());

  auto contract = ExecutiveDocxExportRequest::from_json_value(parse_request_json(with_contract));
  ASSERT_TRUE(contract->evidenceContract.has_value());
  EXPECT_FALSE(contract->evidenceContract->asOfStatement.has_value());
}

}  // namespace
}  // namespace vask::execution::compilers
