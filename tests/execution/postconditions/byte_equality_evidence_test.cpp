#include "execution/postconditions/byte_equality_evidence.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vask::execution::postconditions {
namespace {

// SHA-256 of the empty input and of "abc" (sha256sum).
constexpr const char* kEmptySha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcSha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kVerifierId = "launcher.copy.postcondition.v1";

TEST(VerifyExactBytes, EqualBytesMatch) {
  const auto evidence = verify_exact_bytes(kVerifierId, "abc", "abc");
  ASSERT_TRUE(evidence.has_value()) << evidence.error();
  EXPECT_TRUE(evidence->verified);
  EXPECT_EQ(evidence->expected_digest, kAbcSha256);
  EXPECT_EQ(evidence->observed_digest, kAbcSha256);
  EXPECT_EQ(evidence->byte_count, 3u);
  EXPECT_EQ(evidence->schema_version, 1);
}

TEST(VerifyExactBytes, AProperPrefixIsAMismatchNotAnError) {
  const auto evidence = verify_exact_bytes(kVerifierId, "abcd", "abc");
  ASSERT_TRUE(evidence.has_value()) << evidence.error();
  EXPECT_FALSE(evidence->verified);
  EXPECT_EQ(evidence->observed_digest, kAbcSha256);
  EXPECT_NE(evidence->expected_digest, evidence->observed_digest);
  EXPECT_EQ(evidence->byte_count, 4u);
}

TEST(VerifyExactBytes, TwoEmptyInputsMatch) {
  const auto evidence = verify_exact_bytes(kVerifierId, "", "");
  ASSERT_TRUE(evidence.has_value()) << evidence.error();
  EXPECT_TRUE(evidence->verified);
  EXPECT_EQ(evidence->expected_digest, kEmptySha256);
  EXPECT_EQ(evidence->observed_digest, kEmptySha256);
  EXPECT_EQ(evidence->byte_count, 0u);
}

TEST(VerifyExactBytes, BytesWithNulsAreComparedWhole) {
  const std::string expected("a\0b", 3);
  const std::string observed("a\0c", 3);
  EXPECT_FALSE(verify_exact_bytes(kVerifierId, expected, observed)->verified);
}

TEST(VerifyExactBytes, ABlankVerifierIdIsTheOnlyError) {
  EXPECT_EQ(verify_exact_bytes("  ", "abc", "abc").error(), "byte equality evidence is invalid");
}

TEST(ByteEqualityEvidence, ValidateRules) {
  const ByteEqualityPostconditionEvidence good =
      verify_exact_bytes(kVerifierId, "abc", "abc").value();
  struct Case {
    const char* name;
    void (*mutate)(ByteEqualityPostconditionEvidence&);
    bool accepted;
  };
  const Case cases[] = {
      {"byte count is not checked", [](auto& e) { e.byte_count = 99; }, true},
      {"schema 2", [](auto& e) { e.schema_version = 2; }, false},
      {"verified but digests differ", [](auto& e) { e.observed_digest = kEmptySha256; }, false},
      {"not verified but digests equal", [](auto& e) { e.verified = false; }, false},
      {"upper-case digest",
       [](auto& e) {
         e.expected_digest[0] = 'B';
         e.observed_digest[0] = 'B';
       },
       false},
      {"verifier id of 257 bytes", [](auto& e) { e.verifier_id = std::string(257, 'v'); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteEqualityPostconditionEvidence evidence = good;
    c.mutate(evidence);
    const auto valid = evidence.validate();
    EXPECT_EQ(valid.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(valid.error(), "byte equality evidence is invalid");
    }
  }
}

}  // namespace
}  // namespace vask::execution::postconditions
