#include "turns/selection/request_fact_binding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;
using Tier = RequestFactNormalizationTierV1;

constexpr char kPath[] = "$.requestedStructure.title";

Json phrase(std::string value) { return Json::object({{"value", std::move(value)}}); }

struct BindCase {
  const char *name;
  std::string phrase;
  std::string request;
  Tier tier;
  std::uint32_t start;
  std::uint32_t end;
};

TEST(RequestFactBinding, PhraseBindsAtTheFirstTierThatFindsItOnce) {
  const std::vector<BindCase> cases = {
      {"exact", "Q3 Summary", "Write the Q3 Summary now", Tier::exact_byte_match, 10, 20},
      {"spaces and case", "q3   summary", "Write the Q3 Summary",
       Tier::nfc_whitespace_collapsed_case_fold, 10, 20},
      {"precomposed against decomposed", "caf\u00E9",
       "caf"
       "e\u0301 au lait",
       Tier::unicode_nfc, 0, 6},
      // Tier 0 also finds the "cafe" inside the decomposed word.
      {"decomposed word hides a match", "cafe", "cafe\u0301 or cafe", Tier::unicode_nfc, 10, 14},
      {"line break against a space", "two words", "two\r\nwords here",
       Tier::nfc_whitespace_collapsed, 0, 10},
      {"lowercase only", "Summary", "the summary", Tier::nfc_whitespace_collapsed_case_fold, 4, 11},
      {"two spaces once", "  ", "a  b", Tier::exact_byte_match, 1, 3},
      {"dotted capital I", "\u0130stanbul", "i\u0307stanbul",
       Tier::nfc_whitespace_collapsed_case_fold, 0, 10},
  };
  for (const BindCase &c : cases) {
    SCOPED_TRACE(c.name);
    const RequestFactOutcome outcome =
        parse_verbatim_request_constraint(phrase(c.phrase), c.request, kPath);
    const auto *bound = std::get_if<BoundRequestFact>(&outcome);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->constraint.value, c.phrase);
    EXPECT_EQ(bound->receipt, (RequestFactBindingReceiptV1{kPath, c.tier, c.start, c.end}));
  }
}

struct ReduceCase {
  const char *name;
  Json value;
  std::string request;
  const char *reason_code;
};

TEST(RequestFactBinding, RefusedPhraseBecomesAStructuralReduction) {
  const std::vector<ReduceCase> cases = {
      {"overlapping matches", phrase("aa"), "aaa", kRequestFactAmbiguous},
      {"run of three spaces", phrase("  "), "a   b", kRequestFactAmbiguous},
      {"lowercase is not case folding", phrase("STRASSE"), "stra\u00DFe", kRequestFactAbsent},
      {"not there", phrase("budget"), "the plan", kRequestFactAbsent},
      {"empty", phrase(""), "anything", kRequestFactInvalid},
      {"too long", phrase(std::string(4097, 'a')), std::string(5000, 'a'), kRequestFactInvalid},
      {"tab", phrase("a\tb"), "a\tb", kRequestFactInvalid},
      {"C1 control", phrase("a\u0085b"), "a\u0085b", kRequestFactInvalid},
  };
  for (const ReduceCase &c : cases) {
    SCOPED_TRACE(c.name);
    const RequestFactOutcome outcome = parse_verbatim_request_constraint(c.value, c.request, kPath);
    const auto *reduction = std::get_if<DeliverableReductionV1>(&outcome);
    ASSERT_NE(reduction, nullptr);
    EXPECT_EQ(*reduction, request_fact_reduction(kPath, c.reason_code));
  }
}

TEST(RequestFactBinding, OnlyAnObjectWithOneStringValueIsAPhrase) {
  for (const Json &value :
       {Json("Q3"), Json::object({{"value", 3}}), Json::object({{"value", "Q3"}, {"note", "x"}}),
        Json::object({{"text", "Q3"}}), Json(nullptr)}) {
    EXPECT_TRUE(std::holds_alternative<MalformedRequestFact>(
        parse_verbatim_request_constraint(value, "Q3", kPath)))
        << foundation::write_compact_json(value);
  }
}

TEST(RequestFactBinding, ReceiptAndReductionJsonForms) {
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(
                RequestFactBindingReceiptV1{kPath, Tier::unicode_nfc, 3, 6})),
            R"({"schemaPath":"$.requestedStructure.title","normalizationTier":"unicode_nfc",)"
            R"("startUtf8":3,"endUtf8":6})");
  EXPECT_EQ(foundation::write_compact_json(
                foundation::write_json_value(request_fact_reduction(kPath, kRequestFactAbsent))),
            R"({"schemaPath":"$.requestedStructure.title","fieldClass":"structural",)"
            R"("reason":"absent","reasonCode":"request_fact_absent"})");
}

TEST(RequestFactBinding, MappingKeepsSegmentAndRunSpans) {
  // "e" + U+0301 is one segment of three bytes; the white-space run spans four
  // bytes.
  const std::vector<MappedRequestScalar> collapsed =
      mapped_request_scalars(" e\u0301 \t\n X ", Tier::nfc_whitespace_collapsed);
  EXPECT_EQ(collapsed,
            (std::vector<MappedRequestScalar>{{1, 4, U'\u00E9'}, {4, 8, U' '}, {8, 9, U'X'}}));
  const std::vector<MappedRequestScalar> lowered =
      mapped_request_scalars("\u0130", Tier::nfc_whitespace_collapsed_case_fold);
  EXPECT_EQ(lowered, (std::vector<MappedRequestScalar>{{0, 2, U'i'}, {0, 2, U'\u0307'}}));
}

}  // namespace
}  // namespace vask::turns::selection
