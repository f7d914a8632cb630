#include "execution/postconditions/postcondition_evidence.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::postconditions {
namespace {

using foundation::Json;

Json parse(std::string_view text) { return foundation::read_json(text).value(); }

TEST(PostconditionEvidenceReading, IgnoresOtherMembersAndRequiresAllThree) {
  const auto read = PostconditionEvidence::from_json_value(
      parse(R"({"verifierId":"v","verified":true,"observed":[1],"extra":{}})"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->verifier_id, "v");
  EXPECT_TRUE(read->verified);
  EXPECT_EQ(read->observed, Json::array({1}));

  EXPECT_FALSE(
      PostconditionEvidence::from_json_value(parse(R"({"verifierId":"v","verified":true})")));
  EXPECT_FALSE(PostconditionEvidence::from_json_value(
      parse(R"({"verifierId":"v","verified":"true","observed":{}})")));
}

TEST(FailureDetailReading, FieldNullOrMissingIsAbsentAndWrittenAsNull) {
  for (const char* text : {R"({"code":"c","field":null})", R"({"code":"c"})"}) {
    const auto detail = PostconditionFailureDetail::from_json_value(parse(text));
    ASSERT_TRUE(detail.has_value()) << detail.error().message;
    EXPECT_EQ(detail->field, std::nullopt);
    EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*detail)),
              R"({"code":"c","field":null})");
  }
}

TEST(FailureDetailReading, RefusesOtherMembersAndWrongTypes) {
  for (const char* text : {R"({"code":"c","field":"f","extra":1})", R"({"field":"f"})",
                           R"({"code":1})", R"({"code":"c","field":2})", R"("c")"}) {
    EXPECT_FALSE(PostconditionFailureDetail::from_json_value(parse(text))) << text;
  }
}

TEST(FailureDetailReading, AListFailsOnItsFirstBadElement) {
  const auto good = PostconditionFailureDetail::list_from_json_value(
      parse(R"([{"code":"a","field":"x"},{"code":"b"}])"));
  ASSERT_TRUE(good.has_value()) << good.error().message;
  EXPECT_EQ(*good, (std::vector<PostconditionFailureDetail>{{"a", "x"}, {"b", std::nullopt}}));

  EXPECT_FALSE(PostconditionFailureDetail::list_from_json_value(
      parse(R"([{"code":"a"},{"code":"b","other":1}])")));
  EXPECT_FALSE(PostconditionFailureDetail::list_from_json_value(parse(R"({"code":"a"})")));
}

}  // namespace
}  // namespace vask::execution::postconditions
