#include "foundation/sha256_stream.hpp"

#include <gtest/gtest.h>

#include "foundation/digest.hpp"

namespace vask::foundation {
namespace {

TEST(Sha256Stream, PiecesGiveTheDigestOfTheWhole) {
  // Known vector: SHA-256("abc").
  auto stream = Sha256Stream::start();
  ASSERT_TRUE(stream.has_value());
  for (std::string_view piece : {"a", "", "bc"}) ASSERT_TRUE(stream->update(piece).has_value());
  auto digest = stream->finish();
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(lower_hex(*digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace vask::foundation
