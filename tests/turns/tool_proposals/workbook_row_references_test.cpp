#include "turns/tool_proposals/workbook_row_references.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using Ids = std::vector<std::string>;

std::optional<Json> references(std::string_view text) { return *foundation::read_json(text); }

TEST(WorkbookRowReferencesTest, ReferenceIdsAreCanonicalDistinctAndAllowed) {
  const Ids allowed{"rent", "food"};
  EXPECT_EQ(normalized_xlsx_reference_ids(references(R"("Rent")"), nullptr), Ids{"rent"});
  EXPECT_EQ(normalized_xlsx_reference_ids(references(R"(["Rent"])"), nullptr), Ids{"rent"});
  EXPECT_EQ(normalized_xlsx_reference_ids(references(R"(["food","rent"])"), &allowed),
            (Ids{"food", "rent"}));
  for (const char* refused : {R"(["rent","Rent"])", "[]", R"(["%%"])", "[1]", "5", "null",
                              R"(["fuel"])"}) {
    const auto ids = normalized_xlsx_reference_ids(references(refused), &allowed);
    ASSERT_FALSE(ids.has_value()) << refused;
    EXPECT_EQ(ids.error().diagnostic_code(), "invalid_arguments");
  }
  EXPECT_FALSE(normalized_xlsx_reference_ids(std::nullopt, nullptr).has_value());
  const Ids none;
  EXPECT_FALSE(normalized_xlsx_reference_ids(references(R"("rent")"), &none).has_value());
}

TEST(WorkbookRowReferencesTest, AggregateRowsCoverEveryRowOnlyWhenTheReferencesNameThemAll) {
  const Ids row_ids{"source_row_1", "source_row_2", "source_row_3"};
  const XlsxRowIdentities rows{row_ids, {"rent", "food", "fuel"}};
  struct Case {
    std::optional<Json> value;
    std::optional<Ids> expected;
  };
  const Case cases[] = {
      {std::nullopt, row_ids},
      {Json(nullptr), row_ids},
      {references(R"(["source_row_2","source_row_1"])"), Ids{"source_row_2", "source_row_1"}},
      {references(R"(["Rent","Food","Fuel"])"), row_ids},
      {references(R"(["Fuel","Rent","Food"])"), row_ids},
      // Three names, but not the rows': a loss of meaning, not a shorthand for "every row".
      {references(R"(["Housing","Transport","Other"])"), std::nullopt},
      {references(R"(["Rent","Food"])"), std::nullopt},
      {references(R"(["Rent","Rent","Food"])"), std::nullopt},
      {references("7"), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto ids = normalized_xlsx_aggregate_source_row_ids(c.value, rows);
    if (c.expected) {
      EXPECT_EQ(ids, *c.expected);
    } else {
      ASSERT_FALSE(ids.has_value());
      EXPECT_EQ(ids.error(), ToolProposalError::invalid_arguments());
    }
  }
}

TEST(WorkbookRowReferencesTest, FlatObjectRowsSkipMetadataTotalsAndNestedValues) {
  const Json sheet = *foundation::read_json(
      R"({"Rent":1200,"Food":300,"total":1500,"note":"n","Other":[1],"Meta":{"a":1}})");
  const std::vector<Json> rows = flat_xlsx_object_rows(sheet);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], Json::array({"Rent", 1200}));
  EXPECT_EQ(rows[1], Json::array({"Food", 300}));
  EXPECT_TRUE(is_xlsx_workbook_metadata_key("open_after_create"));
  EXPECT_FALSE(is_xlsx_workbook_metadata_key("Note"));
}

}  // namespace
}  // namespace vask::turns::tool_proposals
