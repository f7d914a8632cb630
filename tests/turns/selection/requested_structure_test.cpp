#include "turns/selection/requested_structure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::selection {
namespace {

using execution::compilers::RequestedFormulaKindV1;
using execution::compilers::RequestedOfficeStructureV1;
using execution::compilers::VerbatimRequestConstraintV1;
using foundation::Json;
using tool_proposals::CapabilityToolProposal;
using tool_proposals::CapabilityToolProposalEnvelope;

constexpr char kRequest[] =
    "Make a Word file titled Board Update with a section Risks, the sentence We grew. and "
    "Net total plus a 15% share of revenue";

Json answer(const char* structure_json) {
  return Json::object({{"requestedStructure", *foundation::read_json(structure_json)}});
}

std::vector<std::string> reduction_codes(const ParsedRequestedStructure& parsed) {
  std::vector<std::string> codes;
  for (const auto& r : parsed.reductions) codes.push_back(r.schema_path + " " + *r.reason_code);
  return codes;
}

TEST(RequestedStructure, BindsEveryKindOfPhraseAndDropsTheUnfound) {
  const auto parsed = parse_requested_office_structure(answer(R"({"title":{"value":"Board Update"},
                 "headings":[{"value":"Summary"},{"value":"Risks"}],
                 "exactSentences":[{"value":"We grew."}],
                 "formulas":[{"requestPhrase":{"value":"Net total"},"kind":"total_of",
                              "percentage":null},
                             {"requestPhrase":{"value":"share of revenue"},"kind":"percentage_of",
                              "percentage":{"value":"15%"}}],
                 "ignored":1})"),
                                                       kRequest);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->structure.title, VerbatimRequestConstraintV1{"Board Update"});
  EXPECT_EQ(parsed->structure.headings, std::vector<VerbatimRequestConstraintV1>{{"Risks"}});
  EXPECT_EQ(parsed->structure.exactSentences.size(), 1u);
  ASSERT_EQ(parsed->structure.formulas.size(), 2u);
  EXPECT_EQ(parsed->structure.formulas[1].kind, RequestedFormulaKindV1::percentage_of);
  EXPECT_EQ(parsed->structure.formulas[1].percentage, VerbatimRequestConstraintV1{"15%"});
  EXPECT_EQ(reduction_codes(*parsed),
            std::vector<std::string>{"$.requestedStructure.headings[0] request_fact_absent"});
  ASSERT_EQ(parsed->bindings.size(), 6u);
  EXPECT_EQ(parsed->bindings[0], (RequestFactBindingReceiptV1{
                                     "$.requestedStructure.title",
                                     RequestFactNormalizationTierV1::exact_byte_match, 24, 36}));
  EXPECT_EQ(parsed->bindings[5].schema_path, "$.requestedStructure.formulas[1].percentage");
}

TEST(RequestedStructure, FormulaPercentageRules) {
  // Kept: total_of without a percentage. Dropped: percentage_of without one, and aggregate_sum
  // with a bound one (its receipt stays). The third formula keeps its own index.
  const auto parsed = parse_requested_office_structure(answer(R"({"formulas":[
          {"requestPhrase":{"value":"share of revenue"},"kind":"percentage_of","percentage":null},
          {"requestPhrase":{"value":"Net total"},"kind":"aggregate_sum",
           "percentage":{"value":"15%"}},
          {"requestPhrase":{"value":"Net total"},"kind":"total_of","percentage":null}]})"),
                                                       kRequest);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->structure.formulas.size(), 1u);
  EXPECT_EQ(parsed->structure.formulas[0].kind, RequestedFormulaKindV1::total_of);
  EXPECT_EQ(reduction_codes(*parsed),
            (std::vector<std::string>{
                "$.requestedStructure.formulas[0].percentage request_fact_absent",
                "$.requestedStructure.formulas[1].percentage request_fact_absent"}));
  std::vector<std::string> paths;
  for (const auto& b : parsed->bindings) paths.push_back(b.schema_path);
  EXPECT_EQ(paths, (std::vector<std::string>{"$.requestedStructure.formulas[0].requestPhrase",
                                             "$.requestedStructure.formulas[1].requestPhrase",
                                             "$.requestedStructure.formulas[1].percentage",
                                             "$.requestedStructure.formulas[2].requestPhrase"}));
}

TEST(RequestedStructure, StructurallyWrongAnswersAreUnusable) {
  // Seventeen headings H100..H116, each once in the request; the last is replaced by one that is
  // nowhere in it, which is dropped and leaves sixteen.
  std::string request;
  std::string seventeen_bound = R"({"headings":[)";
  std::string sixteen_kept = seventeen_bound;
  for (int i = 0; i < 17; ++i) {
    const std::string heading = "H" + std::to_string(100 + i);
    request += heading + " ";
    const char* separator = i == 0 ? "" : ",";
    seventeen_bound += separator + (R"({"value":")" + heading + R"("})");
    sixteen_kept += separator + std::string(i == 16 ? R"({"value":"H999"})"
                                                    : R"({"value":")" + heading + R"("})");
  }
  const char* unusable[] = {
      R"(null)",
      R"("Board Update")",
      R"({"headings":null})",
      R"({"exactSentences":{"value":"We grew."}})",
      R"({"formulas":{}})",
      R"({"title":"Board Update"})",
      R"({"headings":[{"value":"Risks","extra":true}]})",
      R"({"formulas":[{"requestPhrase":{"value":"Net total"},"kind":"total_of"}]})",
      R"({"formulas":[{"requestPhrase":{"value":"Net total"},"kind":"sum","percentage":null}]})",
      R"({"formulas":[{"requestPhrase":{"value":"Net total"},"percentage":null,"x":1}]})",
  };
  for (const char* text : unusable) {
    EXPECT_FALSE(parse_requested_office_structure(answer(text), kRequest).has_value()) << text;
  }
  EXPECT_FALSE(parse_requested_office_structure(answer((seventeen_bound + "]}").c_str()), request)
                   .has_value());
  const auto kept =
      parse_requested_office_structure(answer((sixteen_kept + "]}").c_str()), request);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->structure.headings.size(), 16u);
  EXPECT_EQ(kept->reductions.size(), 1u);
  EXPECT_FALSE(parse_requested_office_structure(Json::array(), kRequest).has_value());
}

TEST(RequestedStructure, NullOrMissingTitleGivesNoTitleAndNoReduction) {
  for (const char* text : {R"({"title":null})", R"({})"}) {
    const auto parsed = parse_requested_office_structure(answer(text), kRequest);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(parsed->structure.title.has_value());
    EXPECT_TRUE(parsed->reductions.empty());
  }
}

struct TitleCase {
  const char* name;
  Json arguments;
  bool docx_selected;
  std::optional<std::string> title;
  std::vector<std::string> reductions;
};

TEST(RequestedStructure, AdjacentTitleIsTakenOnlyWhenItBinds) {
  const std::vector<TitleCase> cases = {
      {"title argument found", Json::object({{"title", "Board Update"}}), true, "Board Update", {}},
      {"title argument absent from the request",
       Json::object({{"title", "Quarterly Letter"}}),
       true,
       std::nullopt,
       {"$.requestedStructure.title request_fact_absent"}},
      {"first top heading of the markdown",
       Json::object(
           {{"contentMarkdown", "Intro\n  # Not this\n## Deeper\n#  Board Update \r\n## Risks"}}),
       true,
       "Board Update",
       {}},
      {"Word export not chosen",
       Json::object({{"title", "Board Update"}}),
       false,
       std::nullopt,
       {}},
      {"arguments not an object", Json::array({"Board Update"}), true, std::nullopt, {}},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedRequestedStructure parsed;
    normalize_adjacent_document_title(parsed, c.arguments, kRequest, c.docx_selected);
    EXPECT_EQ(parsed.structure.title.has_value(), c.title.has_value());
    if (c.title) {
      EXPECT_EQ(parsed.structure.title->value, *c.title);
      ASSERT_EQ(parsed.bindings.size(), 1u);
      EXPECT_EQ(parsed.bindings[0].schema_path, "$.requestedStructure.title");
    }
    EXPECT_EQ(reduction_codes(parsed), c.reductions);
  }
}

TEST(RequestedStructure, EarlierTitleReductionBlocksTheAdjacentTitle) {
  auto parsed = parse_requested_office_structure(answer(R"({"title":{"value":"Nope"}})"), kRequest);
  ASSERT_TRUE(parsed.has_value());
  normalize_adjacent_document_title(*parsed, Json::object({{"title", "Board Update"}}), kRequest,
                                    true);
  EXPECT_FALSE(parsed->structure.title.has_value());
  EXPECT_EQ(parsed->reductions.size(), 1u);
}

CapabilityToolProposalEnvelope envelope_with(const char* capability_id, Json arguments) {
  CapabilityToolProposalEnvelope envelope;
  envelope.turn_id = "turn-1";
  envelope.proposals.push_back({"files.read", Json::object()});
  envelope.proposals.push_back({capability_id, std::move(arguments)});
  return envelope;
}

struct BindOfficeCase {
  const char* name;
  const char* capability_id;
  Json arguments;
  std::optional<std::string> filename;
  std::optional<RequestedOfficeStructureV1> structure;
  const char* error;  // nullptr: success
};

TEST(RequestedStructure, BindingIntoTheOfficeProposal) {
  RequestedOfficeStructureV1 word_structure;
  word_structure.title = VerbatimRequestConstraintV1{"Board Update"};
  RequestedOfficeStructureV1 sentences_only;
  sentences_only.exactSentences.push_back({"We grew."});
  RequestedOfficeStructureV1 with_formula;
  with_formula.formulas.push_back({{"Net total"}, RequestedFormulaKindV1::total_of, std::nullopt});

  constexpr char kDocx[] = "deliverables.export_executive_docx";
  constexpr char kXlsx[] = "deliverables.export_financial_xlsx";
  constexpr char kFormat[] = "requested Office filename does not match the selected Office format";
  const std::vector<BindOfficeCase> cases = {
      {"word name in capitals", kDocx, Json::object(), "Report.DOCX", word_structure, nullptr},
      {"excel with sentences only", kXlsx, Json::object(), std::nullopt, sentences_only, nullptr},
      {"docx name for excel", kXlsx, Json::object(), "report.docx", std::nullopt, kFormat},
      {"empty name", kDocx, Json::object(), "", std::nullopt, kFormat},
      {"name that leaves the folder", kDocx, Json::object(), "../x.docx", std::nullopt, kFormat},
      {"name with a folder", kDocx, Json::object(), "a\\x.docx", std::nullopt, kFormat},
      {"formula in a Word structure", kDocx, Json::object(), std::nullopt, with_formula,
       "requested Office structure does not match the selected Office format"},
      {"title in an Excel structure", kXlsx, Json::object(), std::nullopt, word_structure,
       "requested Office structure does not match the selected Office format"},
      {"arguments not an object", kDocx, Json("x"), std::nullopt, std::nullopt,
       "the accepted Office proposal arguments are not an object"},
  };
  for (const BindOfficeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto envelope = envelope_with(c.capability_id, c.arguments);
    const auto before = envelope;
    const auto result = bind_requested_office_request(envelope, c.filename, c.structure);
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
      EXPECT_EQ(envelope, before);
      continue;
    }
    ASSERT_TRUE(result.has_value());
    const Json& arguments = envelope.proposals[1].arguments;
    if (c.filename) {
      EXPECT_EQ(arguments["outputFilename"], *c.filename);
    }
    EXPECT_EQ(arguments["requestedOfficeStructure"], foundation::write_json_value(*c.structure));
    EXPECT_EQ(envelope.proposals[0], before.proposals[0]);
  }
}

TEST(RequestedStructure, StructureIsWrittenInItsRecordOrderReplacingTheModelsValues) {
  RequestedOfficeStructureV1 structure;
  structure.exactSentences.push_back({"We grew."});
  auto envelope = envelope_with(
      "deliverables.export_executive_docx",
      Json::object({{"outputFilename", "model.docx"}, {"requestedOfficeStructure", "model"}}));
  ASSERT_TRUE(bind_requested_office_request(envelope, "Board.docx", structure).has_value());
  EXPECT_EQ(foundation::write_compact_json(envelope.proposals[1].arguments),
            R"({"outputFilename":"Board.docx","requestedOfficeStructure":{"title":null,)"
            R"("headings":[],"exactSentences":[{"value":"We grew."}],"formulas":[]}})");
}

TEST(RequestedStructure, EnvelopeWithoutOfficeProposalIsLeftAlone) {
  CapabilityToolProposalEnvelope envelope;
  envelope.proposals.push_back({"files.read", Json("not an object")});
  const auto before = envelope;
  EXPECT_TRUE(bind_requested_office_request(envelope, "../anything", std::nullopt).has_value());
  EXPECT_EQ(envelope, before);
}

}  // namespace
}  // namespace vask::turns::selection
