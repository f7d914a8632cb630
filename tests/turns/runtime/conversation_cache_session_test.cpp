#include "turns/runtime/conversation_cache_session.hpp"

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;

TEST(ConversationCacheSession, IsStablePerSessionAndNamesTheProfile) {
  RuntimeRoot root;
  const data::store::DataStore store = root.open_store();
  auto first = conversation_cache_session(store, "chat_1");
  ASSERT_TRUE(first) << first.error().diagnostic;
  EXPECT_EQ(conversation_cache_session(store, "chat_1"), first);
  ASSERT_EQ(first->size(), std::string("chat_1:").size() + 64);
  EXPECT_TRUE(first->starts_with("chat_1:"));
  EXPECT_TRUE(foundation::is_lower_hex_digest(first->substr(7)));
  auto other = conversation_cache_session(store, "chat_2");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->substr(7), first->substr(7));
}

}  // namespace
}  // namespace vask::turns::runtime
