#include "turns/answers/model_result_bound.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

TEST(ModelResultBound, ValueThatFitsIsKeptWhole) {
  // 24,576 bytes of compact JSON exactly: the quotes and 24,574 letters.
  const Json fits = std::string(kEvidenceByteBudget - 2, 'a');
  EXPECT_EQ(bounded_model_result(fits), fits);
}

TEST(ModelResultBound, LargerValueBecomesItsHeadCutAtACharacter) {
  // Three-byte characters after 0, 1 and 2 letters: the budget ends inside a character in at least
  // two of them, and the head must stop before it.
  for (const std::string prefix : {"", "a", "aa"}) {
    std::string value = prefix;
    while (value.size() < 2 * kEvidenceByteBudget) value += "\xE2\x82\xAC";
    const std::string text = foundation::write_compact_json(Json(value));
    const Json bounded = bounded_model_result(Json(value));
    EXPECT_EQ(bounded["truncatedForModel"], true);
    EXPECT_EQ(bounded["resultBytes"], text.size());
    EXPECT_EQ(bounded["resultSha256"], foundation::sha256_hex(text));
    EXPECT_EQ(bounded["instructions"], Json::array({std::string(kResultHeadInstruction)}));
    const std::string& head = bounded["resultHead"].get_ref<const std::string&>();
    EXPECT_EQ(head, text.substr(0, head.size()));
    EXPECT_TRUE(foundation::is_valid_utf8(head)) << prefix;
    // It fits, and one more character would not.
    const std::size_t sent = foundation::write_compact_json(bounded).size();
    EXPECT_LE(sent, kEvidenceByteBudget) << prefix;
    EXPECT_GT(sent + 3, kEvidenceByteBudget) << prefix;
  }
}

TEST(ModelResultBound, HeadIsCutByItsEscapedSize) {
  // A read full of quotes doubles once as the result's JSON and again as the head's string.
  Json result = Json::object();
  result["content"] = std::string(2 * 1024 * 1024, '"');
  const std::string text = foundation::write_compact_json(result);
  const Json bounded = bounded_model_result(result);
  EXPECT_LE(foundation::write_compact_json(bounded).size(), kEvidenceByteBudget);
  const std::string& head = bounded["resultHead"].get_ref<const std::string&>();
  EXPECT_GT(head.size(), kEvidenceByteBudget / 5);
  EXPECT_EQ(head, text.substr(0, head.size()));
}

TEST(ModelResultBound, PageHeadIsCutByItsEscapedSize) {
  const std::string page(kEvidenceByteBudget, '"');
  const std::string bounded = bounded_page_text(page);
  const std::string head(kEvidenceByteBudget / 2, '"');
  EXPECT_EQ(bounded, head + "\n[" + std::to_string(kEvidenceByteBudget / 2) + " bytes omitted]");
}

TEST(ModelResultBound, PageTextSaysHowMuchWasOmitted) {
  EXPECT_EQ(bounded_page_text("short page"), "short page");
  const std::string page = std::string(kEvidenceByteBudget + 100, 'p');
  EXPECT_EQ(bounded_page_text(page),
            std::string(kEvidenceByteBudget, 'p') + "\n[100 bytes omitted]");
}

}  // namespace
}  // namespace vask::turns::answers
