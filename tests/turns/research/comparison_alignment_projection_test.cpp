#include "turns/research/comparison_alignment_projection.hpp"

#include <gtest/gtest.h>

#include "foundation/json_writer.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;

const Json kDocuments = Json::array({
    {{"documentId", "d1"}, {"displayName", "Lease 2023.docx"}},
    {{"displayName", "Pasted text"}},
    {{"documentId", "d2"}, {"displayName", "Lease 2024.docx"}},
});

const Json kAlignment = {
    {"alignmentId", "align-1"},
    {"title", "Rent"},
    {"cells",
     Json::array({
         {{"documentId", "d2"},
          {"sectionTitle", "Payment"},
          {"changeKind", "modified"},
          {"content", "Rent is 900"},
          {"fragments", Json::array({{{"kind", "removed"}, {"text", "800"}},
                                     {{"kind", "added"}, {"text", "900"}},
                                     {{"kind", "same"}, {"text", "Rent is"}}})}},
         {{"sectionTitle", "Intro"}},
         {{"documentId", "d9"}},
     })},
};

TEST(ComparisonAlignmentProjection, NamesEachCellByItsDocumentAndSection) {
  const Json projected = comparison_alignment_projection(kAlignment, kDocuments, false);
  EXPECT_EQ(foundation::write_compact_json(projected),
            R"({"citationId":"align-1","title":"Rent","contentIncluded":false,"cells":[)"
            R"({"documentIndex":0,"documentDisplayName":"Lease 2024.docx","sourceLabel":"Lease 2024.docx - Payment","changeKind":"modified","removedText":["800"],"addedText":["900"]},)"
            R"({"documentIndex":1,"documentDisplayName":"Pasted text","sourceLabel":"Pasted text - Intro","changeKind":null,"removedText":[],"addedText":[]},)"
            R"({"documentIndex":2,"documentDisplayName":null,"sourceLabel":null,"changeKind":null,"removedText":[],"addedText":[]}]})");
}

TEST(ComparisonAlignmentProjection, CopiesContentOnlyWhenIncluded) {
  const Json projected = comparison_alignment_projection(kAlignment, kDocuments, true);
  EXPECT_EQ(projected["cells"][0]["content"], "Rent is 900");
  EXPECT_EQ(projected["cells"][1]["content"], nullptr);
  EXPECT_EQ(comparison_alignment_projection(Json::object(), kDocuments, true),
            Json({{"citationId", nullptr}, {"title", nullptr}, {"contentIncluded", true},
                  {"cells", Json::array()}}));
}

}  // namespace
}  // namespace vask::turns::runtime
