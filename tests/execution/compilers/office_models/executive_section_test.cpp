#include "execution/compilers/office_models/executive_section.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

foundation::Json parse_section_json(std::string_view text) { return *foundation::read_json(text); }

TEST(ExecutiveSectionTest, ReadsDefaultsAndIgnoresUnknownKeys) {
  auto section = ExecutiveSection::from_json_value(
      parse_section_json(R"({"heading":"Risks","bullets":["a"],"extra":1,"callout":null})"));
  ASSERT_TRUE(section.has_value());
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*section)),
            R"({"heading":"Risks","headingLevel":1,"paragraphs":[],"callout":null,)"
            R"("bullets":["a"],"table":null,"pageBreakBefore":false})");
}

TEST(ExecutiveSectionTest, RefusesNullOutsideCalloutAndTable) {
  for (const char* refused : {R"({"heading":null})", R"({"paragraphs":null})",
                              R"({"pageBreakBefore":null})", R"({"table":{"headers":["a"]}})",
                              R"(["h",1,[],null,[],null,false,8])"}) {
    EXPECT_FALSE(ExecutiveSection::from_json_value(parse_section_json(refused)).has_value())
        << refused;
  }
  auto positional = ExecutiveSection::from_json_value(parse_section_json(R"(["h",2])"));
  ASSERT_TRUE(positional.has_value());
  EXPECT_EQ(positional->headingLevel, 2);
}

}  // namespace
}  // namespace vask::execution::compilers::docx_compiler
