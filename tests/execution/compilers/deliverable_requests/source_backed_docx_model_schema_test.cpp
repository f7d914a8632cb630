#include "execution/compilers/deliverable_requests/source_backed_docx_model_schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::compilers {
namespace {

using foundation::Json;

const Json& cited_id_schema(const Json& schema) {
  return schema["properties"]["sourceBackedDocument"]["properties"]["blocks"]["items"]["properties"]
               ["citedEvidenceIds"]["items"];
}

TEST(SourceBackedDocxModelSchemaTest, SchemaWithoutAnEvidenceListIsPinned) {
  // sha256sum of the compact text written by hand from the schema's member table.
  const std::string text = foundation::write_compact_json(source_backed_docx_model_schema({}));
  EXPECT_EQ(text.size(), 1536u) << text;
  EXPECT_EQ(foundation::sha256_hex(text),
            "2dea25aa52845492a4a4d56419a8c062d3e7d929d295e14808f04114bc49b4ef")
      << text;
  const Json schema = source_backed_docx_model_schema({});
  EXPECT_EQ(cited_id_schema(schema), schema["properties"]["sourceBackedDocument"]["properties"]
                                           ["blocks"]["items"]["properties"]["claimKeys"]["items"]);
}

TEST(SourceBackedDocxModelSchemaTest, EvidenceListBecomesATrailingEnumAsGiven) {
  struct Case {
    std::vector<std::string> ids;
    const char* expected;
  };
  const Case cases[] = {
      {{"b", "a", "b"}, R"({"type":"string","minLength":1,"maxLength":160,"enum":["b","a","b"]})"},
      {{}, R"({"type":"string","minLength":1,"maxLength":160,"enum":[]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        foundation::write_compact_json(cited_id_schema(source_backed_docx_model_schema(c.ids))),
        c.expected);
  }
}

}  // namespace
}  // namespace vask::execution::compilers
