#include "turns/answers/model_result_bound.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::answers {
namespace {

using foundation::Json;

TEST(ModelResultBound, ValueThatFitsIsKeptWhole) {
  // 24,576 bytes of compact JSON exactly: the quotes and 24,574 letters.
  const Json fits = std::string(kEvidenceByteBudget - 2, 'a');
  EXPECT_EQ(bounded_model_result(fits), fits);
}

TEST(ModelResultBound, LargerValueBecomesItsHeadCutAtACharacter) {
  // The budget's last byte falls inside a three-byte character, which must not be split.
  const Json value = std::string(kEvidenceByteBudget - 2, 'a') + "\xE2\x82\xAC" + "tail";
  const std::string text = foundation::write_compact_json(value);
  const Json bounded = bounded_model_result(value);
  EXPECT_EQ(bounded["truncatedForModel"], true);
  EXPECT_EQ(bounded["resultBytes"], text.size());
  EXPECT_EQ(bounded["resultSha256"], foundation::sha256_hex(text));
  EXPECT_EQ(bounded["resultHead"], text.substr(0, kEvidenceByteBudget - 1));
  EXPECT_EQ(bounded["instructions"], Json::array({std::string(kResultHeadInstruction)}));
}

TEST(ModelResultBound, PageTextSaysHowMuchWasOmitted) {
  EXPECT_EQ(bounded_page_text("short page"), "short page");
  const std::string page = std::string(kEvidenceByteBudget + 100, 'p');
  EXPECT_EQ(bounded_page_text(page),
            std::string(kEvidenceByteBudget, 'p') + "\n[100 bytes omitted]");
}

}  // namespace
}  // namespace vask::turns::answers
