#include "execution/web/observations/research_scalar_atom.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::observations {
namespace {

using foundation::Json;

Json atom_json() {
  const std::string digest(64, 'a');
  Json atom = Json::object();
  atom["schemaVersion"] = 1;
  atom["canonicalEvidenceSchemaVersion"] = 1;
  atom["evidenceNormalizationVersion"] = 1;
  atom["scalarParserVersion"] = 1;
  atom["atomId"] = "scalar_atom_" + digest;
  atom["evidenceId"] = "evidence_1";
  atom["canonicalSource"] = {{"canonicalUrl", "https://example.com/"},
                             {"canonicalOrigin", "https://example.com"},
                             {"destinationBinding", digest}};
  atom["sourceDigest"] = digest;
  atom["locator"] = {{"kind", "text_span"}, {"start_byte", 3}, {"end_byte", 9}};
  atom["syntax"] = "out_of_scale";
  atom["value"] = "007.50";
  atom["scale"] = "5.0";
  atom["unit"] = nullptr;
  atom["provider"] = nullptr;
  atom["retrievedAtUnixMs"] = 1;
  atom["sourceTimestamp"] = nullptr;
  return atom;
}

TEST(ResearchScalarAtomJson, DecimalsReadInNormalFormAndWriteBackSo) {
  const auto atom = foundation::read_json_value<ResearchScalarAtom>(atom_json());
  ASSERT_TRUE(atom.has_value()) << atom.error().message;
  EXPECT_EQ(atom->value.text(), "7.5");
  ASSERT_TRUE(atom->scale.has_value());
  EXPECT_EQ(atom->scale->text(), "5");

  const Json written = foundation::write_json_value(*atom);
  EXPECT_EQ(written["value"], Json("7.5"));
  EXPECT_EQ(written["scale"], Json("5"));
}

TEST(ResearchScalarAtomJson, RefusesDecimalsThatDoNotParse) {
  const struct {
    const char* key;
    Json value;
    const char* message;
  } cases[] = {
      {"value", Json(7.5), nullptr},
      {"value", Json("1,5"), "the decimal syntax is invalid"},
      {"scale", Json(std::string(65, '1')), "the decimal exceeds the supported bound"},
  };
  for (const auto& c : cases) {
    Json json = atom_json();
    json[c.key] = c.value;
    const auto atom = foundation::read_json_value<ResearchScalarAtom>(json);
    ASSERT_FALSE(atom.has_value()) << c.key;
    if (c.message != nullptr) {
      EXPECT_EQ(atom.error().message, c.message);
    }
  }
}

}  // namespace
}  // namespace vask::execution::web::observations
