#include "model_supply/pipelined_sha256.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/digest.hpp"

namespace vask::model_supply {
namespace {

TEST(PipelinedSha256, ManyMorePiecesThanItQueuesGiveTheDigestOfTheWhole) {
  auto digest = PipelinedSha256::start();
  ASSERT_TRUE(digest.has_value());
  std::string whole;
  for (std::size_t index = 0; index < 20 * kPipelinedPieces; ++index) {
    const std::string piece(index % 7 * 1000, static_cast<char>('a' + index % 26));
    whole += piece;
    (*digest)->add(piece);
  }
  auto finished = (*digest)->finish();
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(foundation::lower_hex(*finished), foundation::sha256_hex(whole));
}

}  // namespace
}  // namespace vask::model_supply
