#include "explicit_tags/explicit_tags.hpp"

#include <string>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::explicit_tags {
namespace {

// SHA-256 of the registry list [["mail","primary",["apple.mail.read",...]],...] (the 16 listed
// tags, without "diagnose"), written by a separate script from the registry table.
constexpr const char* kRegistryDigest =
    "80058500b61b698a8df12fffbd243886712dc716ad35abf43491b07ae621ca65";

TEST(ExplicitTagsTest, RegistryDigestIsPinned) {
  EXPECT_EQ(explicit_tag_registry_digest(), kRegistryDigest);
  EXPECT_EQ(tag_capability_ids(ExplicitTagId::shell)[0], "terminal.exec");
}

TEST(ExplicitTagsTest, BindingWritesItsKeysInOrderAndLeavesOutAnAbsentModTag) {
  const ExplicitTagBindingV1 registry{1, {ExplicitTagId::mail, ExplicitTagId::files},
                                      ExplicitTagSource::user_explicit, "d", std::nullopt};
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(registry)),
            R"({"schemaVersion":1,"tags":["mail","files"],"source":"user_explicit",)"
            R"("registryDigest":"d"})");
  ExplicitTagBindingV1 mod = registry;
  mod.tags.clear();
  mod.mod_tag = "mod:x";
  const std::string text = foundation::write_compact_json(foundation::write_json_value(mod));
  EXPECT_TRUE(text.ends_with(R"("registryDigest":"d","modTag":"mod:x"})"));
  EXPECT_EQ(foundation::read_json_value<ExplicitTagBindingV1>(foundation::read_json(text).value())
                .value(),
            mod);
  EXPECT_FALSE(foundation::read_json_value<ExplicitTagBindingV1>(
      foundation::read_json(R"({"schemaVersion":1,"tags":["Mail"],"source":"user_explicit",)"
                            R"("registryDigest":"d"})")
          .value()));
}

}  // namespace
}  // namespace vask::explicit_tags
