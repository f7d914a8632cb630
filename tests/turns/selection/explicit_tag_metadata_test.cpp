#include "turns/selection/explicit_tag_metadata.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vask::turns::selection {
namespace {

using foundation::Json;

TEST(ExplicitTagMetadata, OnlyAReadableBindingIsFound) {
  const Json binding = {{"schemaVersion", 1},
                        {"tags", Json::array({"mail"})},
                        {"source", "user_explicit"},
                        {"registryDigest", std::string(64, 'a')}};
  const auto found = explicit_tag_binding_from_metadata(Json{{"explicitTagBinding", binding}});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->tags, std::vector<explicit_tags::ExplicitTagId>{explicit_tags::ExplicitTagId::mail});

  Json without_digest = binding;
  without_digest.erase("registryDigest");
  for (const Json& metadata : {Json(nullptr), Json{{"other", 1}},
                               Json{{"explicitTagBinding", without_digest}},
                               Json{{"explicitTagBinding", "mail"}}}) {
    EXPECT_FALSE(explicit_tag_binding_from_metadata(metadata)) << metadata.dump();
  }
}

}  // namespace
}  // namespace vask::turns::selection
