#include "turns/runtime/explicit_tag_pick.hpp"

#include <gtest/gtest.h>

namespace vask::turns::runtime {
namespace {

using explicit_tags::ExplicitTagId;

explicit_tags::ExplicitTagBindingV1 tagged(std::vector<ExplicitTagId> tags) {
  explicit_tags::ExplicitTagBindingV1 binding;
  binding.tags = std::move(tags);
  return binding;
}

TEST(ExplicitTagPick, PicksInRegistryOrderSourceFirst) {
  using Ids = std::vector<std::string>;
  EXPECT_EQ(explicit_tag_capability_pick(tagged({ExplicitTagId::search}),
                                         Ids{"web.public.research", "web.public.retrieve"}, {}),
            Ids{"web.public.retrieve"});
  EXPECT_EQ(explicit_tag_capability_pick(tagged({ExplicitTagId::mail, ExplicitTagId::contact}),
                                         Ids{"apple.mail.draft", "apple.contacts.lookup"}, {}),
            (Ids{"apple.contacts.lookup", "apple.mail.draft"}));
  EXPECT_EQ(explicit_tag_capability_pick(tagged({ExplicitTagId::memo, ExplicitTagId::search}),
                                         Ids{"files.read"}, {}),
            Ids{});

  auto mod = tagged({});
  mod.mod_tag = "acme.notes";
  EXPECT_EQ(explicit_tag_capability_pick(mod, Ids{"mods.state.read", "files.read",
                                                  "mods.asset.read"},
                                         Ids{"mods.asset.read", "mods.state.read"}),
            (Ids{"mods.state.read", "mods.asset.read"}));
}

}  // namespace
}  // namespace vask::turns::runtime
