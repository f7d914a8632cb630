#include "foundation/secret_string.hpp"

#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vask::foundation {
namespace {

static_assert(!std::is_copy_constructible_v<SecretString>);
static_assert(!std::is_copy_assignable_v<SecretString>);
static_assert(std::is_nothrow_move_constructible_v<SecretString>);
static_assert(!std::is_convertible_v<SecretString, std::string>);
static_assert(!std::is_convertible_v<SecretString, std::string_view>);
static_assert(!std::is_convertible_v<std::string, SecretString>);

TEST(SecretStringTest, RevealsTheBytesItHolds) {
  SecretString secret("sk-test-123");

  EXPECT_EQ(secret.reveal(), "sk-test-123");
  EXPECT_EQ(secret.size(), 11u);
  EXPECT_FALSE(secret.empty());
  EXPECT_TRUE(SecretString().empty());
  EXPECT_EQ(SecretString().reveal(), "");
}

TEST(SecretStringTest, KeepsEmbeddedNulBytes) {
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(SecretString(std::string_view(with_nul)).reveal(), with_nul);
}

TEST(SecretStringTest, ComparesByContent) {
  EXPECT_EQ(SecretString("same"), SecretString("same"));
  EXPECT_NE(SecretString("same"), SecretString("sane"));
  EXPECT_NE(SecretString("same"), SecretString("same-but-longer"));
  EXPECT_NE(SecretString("x"), SecretString());
  EXPECT_EQ(SecretString(), SecretString(""));
}

TEST(SecretStringTest, PrintsRedacted) {
  SecretString secret("hunter2");
  std::ostringstream printed;
  printed << secret;

  EXPECT_EQ(printed.str(), "[redacted]");
  EXPECT_EQ(fmt::format("key={}", secret), "key=[redacted]");
  EXPECT_EQ(::testing::PrintToString(secret), "[redacted]");
}

TEST(SecretStringTest, MoveLeavesSourceEmpty) {
  SecretString source("token");
  SecretString moved(std::move(source));

  EXPECT_EQ(moved.reveal(), "token");
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the state is part of the contract
  EXPECT_EQ(source.reveal(), "");
}

TEST(SecretStringTest, MoveAssignmentReplacesAndEmptiesSource) {
  SecretString target("old");
  SecretString source("new");

  target = std::move(source);

  EXPECT_EQ(target.reveal(), "new");
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(SecretStringTest, CloneIsIndependent) {
  SecretString original("abc");
  SecretString copy = original.clone();
  original = SecretString("changed");

  EXPECT_EQ(copy.reveal(), "abc");
}

TEST(SecretStringTest, TakingAStringEmptiesIt) {
  std::string heap_text(100, 'k');
  std::string short_text = "short";

  SecretString from_heap(std::move(heap_text));
  SecretString from_short(std::move(short_text));

  EXPECT_EQ(from_heap.reveal(), std::string(100, 'k'));
  EXPECT_EQ(from_short.reveal(), "short");
  EXPECT_TRUE(heap_text.empty());   // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(short_text.empty());  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace vask::foundation
