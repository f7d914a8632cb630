#include "foundation/base64.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace vask::foundation {
namespace {

// The test vectors of RFC 4648, section 10, and bytes that use "+" and "/".
TEST(Base64, EncodesTheRfcVectors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& [bytes, encoded] : cases) EXPECT_EQ(base64_encode(bytes), encoded) << encoded;
}

}  // namespace
}  // namespace vask::foundation
