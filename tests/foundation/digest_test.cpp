// Golden digests. Each expected hex string was computed outside the code under test, with
// `printf '%s' '<text>' | sha256sum` over the exact bytes of the expected JSON text.
#include "foundation/digest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/json_writer.hpp"
#include "foundation/json_samples.hpp"

namespace vask::foundation {
namespace {

TEST(DigestTest, Sha256HexOfKnownInputs) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DigestTest, Sha256HexHashesEmbeddedNulBytes) {
  // printf 'a\0b' | sha256sum
  EXPECT_EQ(sha256_hex(std::string("a\0b", 3)),
            "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

TEST(DigestTest, HexDigestShapes) {
  const std::string lower(64, 'a');
  const std::string upper = std::string(63, 'a') + "F";
  EXPECT_TRUE(is_lower_hex_digest(lower));
  EXPECT_FALSE(is_lower_hex_digest(upper));
  EXPECT_TRUE(is_hex_digest_either_case(upper));
  for (const std::string& text : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    EXPECT_FALSE(is_lower_hex_digest(text)) << text;
    EXPECT_FALSE(is_hex_digest_either_case(text)) << text;
  }
}

using test::mixed_order_object;

TEST(DigestTest, CompactDigestFollowsInsertionOrder) {
  EXPECT_EQ(digest_compact_json(mixed_order_object()),
            "caabbde6cbe50671fbbadcaab1165f4958952b4f7678565fd6fb9cd34cd0aa75");
}

TEST(DigestTest, CanonicalDigestSortsKeys) {
  // printf '%s' '{"B":false,"a":{"c":"x","d":[3,{"y":null,"z":true}]},"ab":[],"b":1,"e":{},"é":1.5}'
  EXPECT_EQ(digest_json(mixed_order_object()),
            "acdd7bcdd0d69336008798f5507514aada498c1ab080f6e28181ead1f492b13d");
}

TEST(DigestTest, CanonicalDigestIgnoresInsertionOrder) {
  Json first = Json::object();
  first["x"] = 1;
  first["y"] = Json::array({"a", "b"});
  Json second = Json::object();
  second["y"] = Json::array({"a", "b"});
  second["x"] = 1;
  EXPECT_EQ(digest_json(first), digest_json(second));
  EXPECT_NE(digest_compact_json(first), digest_compact_json(second));
}

TEST(DigestTest, EscapedStringDigest) {
  // The text "q\"b\\\b\t\n\f\r\u0001\u001f<U+007F>/é😀" in double quotes.
  const std::string text = "q\"b\\\b\t\n\f\r\x01\x1f\x7f/\xc3\xa9\xf0\x9f\x98\x80";
  EXPECT_EQ(digest_json(Json(text)), "926f307686d1248bd3df09eb6e5202b56012225d67167a299f72e3eac058ba54");
  EXPECT_EQ(digest_compact_json(Json(text)),
            "926f307686d1248bd3df09eb6e5202b56012225d67167a299f72e3eac058ba54");
}

TEST(DigestTest, NumberTableDigest) {
  // printf '%s' '[1,1.0,12.5,0.5,0.00001,1e-6,1e+16,1.5e+16,-0.0,1e+21,1e-7,100.0,
  //               123456789012345678,-5,18446744073709551615]' (one line)
  const Json numbers = Json::array({1, 1.0, 12.5, 0.5, 0.00001, 1e-6, 1e16, 1.5e16, -0.0, 1e21, 1e-7,
                                    100.0, std::int64_t{123456789012345678}, -5,
                                    std::uint64_t{18446744073709551615u}});
  EXPECT_EQ(canonical_json_string(numbers),
            "[1,1.0,12.5,0.5,0.00001,1e-6,1e+16,1.5e+16,-0.0,1e+21,1e-7,100.0,123456789012345678,-5,"
            "18446744073709551615]");
  EXPECT_EQ(digest_json(numbers), "4362a24041529efc3b1db9406bfe46e677ea083abb6c094453b751fe3edef89b");
}

TEST(DigestTest, IntegerAndDoubleDigestsDiffer) {
  EXPECT_NE(digest_json(Json(1)), digest_json(Json(1.0)));
}

}  // namespace
}  // namespace vask::foundation
